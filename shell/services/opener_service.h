// The "opener" service: carries out the page's plugin:opener|... calls.
#pragma once

#include <memory>

#include "shell/core/service.h"

namespace shell {

std::unique_ptr<Service> makeOpenerService();

}  // namespace shell
