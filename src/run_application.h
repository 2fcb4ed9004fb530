// Start-up: configure the window shell, build the context on its own thread, run the window.
#pragma once

#include <memory>

#include "shell/core/app_builder.h"
#include "src/context_build_thread.h"

namespace norrivane {

// Never returns: the process ends when the main window closes, or with exit code 101 on a
// failed start.
[[noreturn]] void runApplication();

// The same start-up with another context builder (tests make it fail).
[[noreturn]] void runApplicationWith(ContextBuilder builder);

// Runs the application's event loop, destroys the application, then ends the process with the
// loop's exit code.
[[noreturn]] void runToExit(std::unique_ptr<shell::Application> application);

// The program entry: takes nothing from the command line or the environment.
int programMain();

}  // namespace norrivane
