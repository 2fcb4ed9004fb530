// SIGTERM, SIGINT and SIGHUP (a logout or shutdown, Ctrl+C, a closed terminal) close the program
// the way its window's close does, instead of ending it on the spot.
#pragma once

#include <glib.h>

#include <functional>
#include <vector>

namespace shell {

class ShutdownSignals {
 public:
  // `close` runs on the main loop for each such signal; it must be safe to call again.
  explicit ShutdownSignals(std::function<void()> close);
  ~ShutdownSignals();
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

 private:
  std::function<void()> close_;
  std::vector<guint> sources_;
};

}  // namespace shell
