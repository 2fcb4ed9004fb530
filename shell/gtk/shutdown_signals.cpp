/*
 * Adds one main-loop source per signal, each calling the close callback, and the destructor
 * removes every source by its id.
 */
#include "shell/gtk/shutdown_signals.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace shell {

ShutdownSignals::ShutdownSignals(std::function<void()> close) : close_(std::move(close)) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sources_.push_back(g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          static_cast<ShutdownSignals*>(self)->close_();
          // Keeping the source means a repeated signal calls close again.
          return G_SOURCE_CONTINUE;
        },
        this));
  }
}

ShutdownSignals::~ShutdownSignals() {
  for (guint source : sources_) g_source_remove(source);
}

}  // namespace shell
