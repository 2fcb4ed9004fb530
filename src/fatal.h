// Fatal start-up failures: a report on standard error and exit code 101.
#pragma once

#include <string_view>

namespace norrivane {

inline constexpr int kFatalExitCode = 101;

// Writes "norrivane: fatal error: <message>" to standard error.
void reportFatal(std::string_view message);

// Reports and ends the process with exit code 101.
[[noreturn]] void exitFatal(std::string_view message);

}  // namespace norrivane
