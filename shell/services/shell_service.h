// The "shell" service: carries out the page's plugin:shell|... calls.
#pragma once

#include <memory>

#include "shell/core/service.h"

namespace shell {

std::unique_ptr<Service> makeShellService();

}  // namespace shell
