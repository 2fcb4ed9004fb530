// The application builder: the ordered service list, the one application-command handler, and
// the build that turns both and the context into a running application.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/result.h"
#include "manifest/app_context.h"
#include "shell/core/service.h"

namespace shell {

// One application command from the page (a key without "plugin:").
struct InvokeMessage {
  std::string command;
  nlohmann::json args;
  std::string webviewLabel;
  const manifest::ProductInfo* package = nullptr;  // the application handle's package information
  ReplyPtr reply;
};

// True when the handler has taken and answered the call; false when the command is not its own,
// in which case it has answered nothing and the shell rejects it as not found.
using InvokeHandler = std::function<bool(InvokeMessage&)>;

// What Application::run answers: the program's exit code.
inline constexpr int kExitClosed = 0;              // closed by the user, a signal or a second start
inline constexpr int kExitPageProcessFailed = 70;  // the page's process died twice within a minute
inline constexpr int kExitAlreadyRunning = 75;     // another program holds the user's data folder
inline constexpr int kExitFatal = 101;             // the program could not start

class Application {
 public:
  virtual ~Application() = default;
  // Runs the event loop until the main window is closed and returns kExitClosed. A start that
  // finds the program running already hands over to it and returns kExitClosed at once, or, when
  // the running program cannot be reached but holds the data folder, says so and returns
  // kExitAlreadyRunning. When the main window cannot be opened it writes "Failed to setup app: "
  // and the cause to standard error and returns kExitFatal without showing anything.
  virtual int run() = 0;
};

class AppBuilder {
 public:
  static AppBuilder createDefault();

  // Removes every service of the same name, then appends this one.
  void registerService(std::unique_ptr<Service> service);
  // Replaces the handler that was there.
  void setInvokeHandler(InvokeHandler handler);

  std::vector<std::string> serviceNames() const;

  // Consumes the builder and the context; adds the shell's core services first.
  static common::Result<std::unique_ptr<Application>> build(AppBuilder builder,
                                                            manifest::AppContext context);

  std::vector<std::unique_ptr<Service>>& services() { return services_; }
  InvokeHandler& invokeHandler() { return invokeHandler_; }

 private:
  std::vector<std::unique_ptr<Service>> services_;
  InvokeHandler invokeHandler_;
};

}  // namespace shell
