// Folders that hold the user's account data: readable and writable by their owner alone.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace shell {

// Creates the folder, and every missing folder above it, with mode 0700; a folder that exists
// with bits for group or others loses them (0755 becomes 0700). Folders above it that exist
// already are left as they are. Fails when the path is not a folder or cannot be made private.
common::Result<void> makePrivateFolder(const std::filesystem::path& folder);

}  // namespace shell
