// The services' page scripts, in injection order: core bridge, dialog, fs, opener, shell.
#pragma once

#include <span>
#include <string_view>

namespace shell {

std::span<const std::string_view> servicePageScripts();

}  // namespace shell
