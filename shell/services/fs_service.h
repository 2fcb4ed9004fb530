// The "fs" service: carries out the page's plugin:fs|... calls.
#pragma once

#include <chrono>
#include <memory>

#include "shell/core/service.h"

namespace shell {

struct FsServiceBounds {
  // A call that has not ended by then is answered with a timeout error, and the calls after it
  // go on (one stuck on a stalled mount must not hold every later save).
  std::chrono::milliseconds perCall = std::chrono::seconds(10);
  // How long the end of the program waits for calls still queued.
  std::chrono::milliseconds atExit = std::chrono::seconds(10);
};

// Reads and writes regular files only; calls run one at a time in the order the page made them.
std::unique_ptr<Service> makeFsService(FsServiceBounds bounds = {});

}  // namespace shell
