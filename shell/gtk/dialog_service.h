// The "dialog" service: native GTK file choosers and message boxes for the page.
#pragma once

#include <memory>

#include "shell/core/service.h"

namespace shell {

std::unique_ptr<Service> makeDialogService();

}  // namespace shell
