/*
 * Writes "<program>: <text>" with one fwrite and flushes at once. The program name comes from
 * GLib, with a fixed name when GLib has none.
 */
#include "shell/core/standard_error.h"

#include <glib.h>

#include <cstdio>
#include <string>

namespace shell {

void reportOnStandardError(std::string_view text) {
  const char* program = g_get_prgname() ? g_get_prgname() : "norrivane";
  std::string line = std::string(program) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace shell
