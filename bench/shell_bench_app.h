// What the web-view benchmarks share: the real application exactly as the program builds it
// (same services, same handler, same context), with a hook that sees every application command,
// and a private data folder so that each run starts like a first start.
#pragma once

#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "manifest/app_context.h"
#include "shell/core/app_builder.h"
#include "shell/gtk/dialog_service.h"
#include "shell/services/fs_service.h"
#include "shell/services/opener_service.h"
#include "shell/services/shell_service.h"
#include "src/get_app_version.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// A new temporary folder; the caller removes it (std::filesystem::remove_all).
inline std::string makeTemporaryHome() {
  char pattern[] = "/tmp/norrivane-bench-XXXXXX";
  return g_mkdtemp(pattern);
}

// Points HOME and the XDG folders into the folder.
inline std::string usePrivateHome(const std::string& root) {
  g_setenv("HOME", root.c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), TRUE);
  return root;
}

// Hands the benchmark the application handle once the application is built.
class HandleGrabber final : public shell::Service {
 public:
  explicit HandleGrabber(shell::AppHandle** slot) : slot_(slot) {}
  std::string_view name() const override { return "bench"; }
  void setup(shell::AppHandle& app) override { *slot_ = &app; }
  void invoke(shell::Invocation, shell::ReplyPtr reply) override { reply->reject("bench"); }

 private:
  shell::AppHandle** slot_;
};

// The program's application, with onCommand called before each application command is answered.
inline std::unique_ptr<shell::Application> buildShellApplication(
    std::function<void(const std::string&)> onCommand, shell::AppHandle** handle = nullptr) {
  shell::AppBuilder builder = shell::AppBuilder::createDefault();
  builder.registerService(shell::makeOpenerService());
  builder.registerService(shell::makeShellService());
  builder.registerService(shell::makeDialogService());
  builder.registerService(shell::makeFsService());
  if (handle) builder.registerService(std::make_unique<HandleGrabber>(handle));
  builder.setInvokeHandler([onCommand](shell::InvokeMessage& message) {
    onCommand(message.command);
    return norrivane::handleGetAppVersion(message);
  });
  auto context = manifest::buildAppContext(manifest::embeddedAssetTable());
  if (!context) {
    std::fprintf(stderr, "context: %s\n", context.error().c_str());
    std::exit(1);
  }
  auto application = shell::AppBuilder::build(std::move(builder), std::move(*context));
  if (!application) {
    std::fprintf(stderr, "build: %s\n", application.error().c_str());
    std::exit(1);
  }
  return std::move(*application);
}

}  // namespace bench
