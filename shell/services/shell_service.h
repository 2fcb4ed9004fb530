// The "shell" service: opens an address the page gives in the desktop's default handler.
#pragma once

#include <memory>
#include <string_view>

#include "shell/core/service.h"

namespace shell {

std::unique_ptr<Service> makeShellService();

// The open rule: an address must match ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ before it is
// handed to the system.
bool matchesOpenRule(std::string_view address);

}  // namespace shell
