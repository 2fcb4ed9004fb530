// One running program per user. Two programs on the same data would each keep their own copy of
// local storage over the same files, and the last to write would win. So a start first registers
// the application identifier on the session bus: a second start hands over to the running
// program, which raises its window, and ends. The web view's data folder is also locked (flock on
// a lock file in it) until the process has ended, which covers starts without a session bus (or
// on another bus) that the bus cannot tell apart, and starts while a closing program is still
// ending: such a start waits a moment for the lock, then is refused.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace shell {

class SingleInstance {
 public:
  enum class Standing {
    First,       // this program runs; it holds the name and the lock
    HandedOver,  // a running program was asked to show its window; this one ends with 0
    Refused,     // another program holds the data folder; this one ends without writing
  };

  // Comes before any window, web context or file of the program is made. `lockFolder` answers the
  // web view's data folder, made ready (it runs only once the session bus has not handed this
  // start over); nothing when no data is kept.
  static SingleInstance claim(
      const std::string& identifier,
      const std::function<std::optional<std::filesystem::path>()>& lockFolder);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  // The lock stays: only the end of the process releases it.
  ~SingleInstance();

  Standing standing() const { return standing_; }
  // Why a start was refused, for standard error.
  const std::string& refusal() const { return refusal_; }

  // Runs `raise` whenever a later start hands over to this program.
  void onHandover(std::function<void()> raise);

  // For a program that is closing (or was refused): gives the application identifier back on the
  // session bus (waiting for the bus to confirm), so that later starts are no longer handed over to
  // a window that will not come back; they meet the lock instead.
  void stepAside();

 private:
  SingleInstance() = default;
  void lock(const std::filesystem::path& folder);

  GObjectPtr<GtkApplication> application_;
  std::unique_ptr<std::function<void()>> raise_;
  gulong activateHandler_ = 0;
  Standing standing_ = Standing::First;
  bool steppedAside_ = false;
  std::string refusal_;
};

// Tells the user that the program already runs: a line on standard error, then a message box
// (when a display is open) that this call waits on.
void tellAlreadyRunning(const std::string& productName, const std::string& refusal);

// Brings a window to the front and gives it the focus, for a request that came from another
// process rather than from an input event.
void raiseWindow(GtkWindow* window);

}  // namespace shell
