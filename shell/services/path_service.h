// The "path" service: carries out the page's plugin:path|... calls.
#pragma once

#include <memory>

#include "shell/core/service.h"

namespace shell {

std::unique_ptr<Service> makePathService();

}  // namespace shell
