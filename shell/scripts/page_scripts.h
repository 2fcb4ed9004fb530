// The page scripts compiled into the program.
#pragma once

#include <span>
#include <string_view>

namespace shell {

// The services' page scripts, in injection order: core bridge, dialog, fs, opener, shell.
std::span<const std::string_view> servicePageScripts();

// The shell's own page scripts, injected after the services' ones: storage.
std::span<const std::string_view> shellPageScripts();

}  // namespace shell
