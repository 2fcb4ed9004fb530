// The "opener" service, registered with link-click handling on: its page script turns certain
// link clicks into plugin:opener|open_url calls. The grants admit none of its commands, so a
// call reaches it only if the grants change; it then refuses as well.
#pragma once

#include <memory>

#include "shell/core/service.h"

namespace shell {

std::unique_ptr<Service> makeOpenerService();

}  // namespace shell
