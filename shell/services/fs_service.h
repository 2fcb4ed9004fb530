// The "fs" service: carries out the page's plugin:fs|... calls.
#pragma once

#include <memory>

#include "shell/core/service.h"

namespace shell {

std::unique_ptr<Service> makeFsService();

}  // namespace shell
