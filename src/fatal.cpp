/*
 * Writes the fatal line to standard error in one write and flush; exitFatal then ends with code
 * 101.
 */
#include "src/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace norrivane {

void reportFatal(std::string_view message) {
  std::string line = "norrivane: fatal error: " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void exitFatal(std::string_view message) {
  reportFatal(message);
  std::exit(kFatalExitCode);
}

}  // namespace norrivane
