// The "fs" service: carries out the page's plugin:fs|... calls.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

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
//
// A write of a file directly in the Documents folder makes that folder first when it is missing
// (new accounts and minimal systems have none), for its owner alone, one level only: its parent
// must exist. No other write makes a folder. `documentsFolder` is that folder; by default the
// user's, as the path service resolves it.
std::unique_ptr<Service> makeFsService(
    FsServiceBounds bounds = {},
    std::optional<std::filesystem::path> documentsFolder = std::nullopt);

}  // namespace shell
