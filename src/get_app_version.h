// The host's one application command: get_app_version answers the package version as a string.
#pragma once

#include "shell/core/app_builder.h"

namespace norrivane {

// Takes the call when its command is exactly "get_app_version"; otherwise answers nothing and
// returns false, so the shell rejects it as not found.
bool handleGetAppVersion(shell::InvokeMessage& message);

}  // namespace norrivane
