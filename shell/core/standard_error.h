// One line for whoever reads the program's standard error (a terminal, the session's log):
// "<program>: <text>".
#pragma once

#include <string_view>

namespace shell {

void reportOnStandardError(std::string_view text);

}  // namespace shell
