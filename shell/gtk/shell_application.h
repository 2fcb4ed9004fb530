// The running application on GTK: one program per user, the main window with its web view, the
// page bridge, the call router with the services; closing (by the window, a signal, a page process
// that keeps dying) goes through the close procedure that keeps what the page stored.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "manifest/app_context.h"
#include "shell/core/app_builder.h"
#include "shell/core/call_router.h"
#include "shell/core/path_scope.h"
#include "shell/core/service.h"
#include "shell/gtk/close_procedure.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/page_bridge.h"
#include "shell/gtk/page_process_watch.h"
#include "shell/gtk/shutdown_signals.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/storage_bridge.h"

namespace shell {

class ShellApplication final : public Application, public AppHandle {
 public:
  ShellApplication(manifest::AppContext context, std::vector<std::unique_ptr<Service>> services,
                   InvokeHandler handler);
  ~ShellApplication() override;

  // Hands every service this handle; the window opens later, once the loop runs.
  void setupServices();

  int run() override;

  const manifest::HostConfig& config() const override { return context_.config; }
  const manifest::ProductInfo& package() const override { return context_.package; }
  RuntimeFileScope& fileScope() override { return fileScope_; }
  void* nativeWindow(std::string_view label) override;
  void postToMainThread(std::function<void()> task) override;

 private:
  common::Result<void> openMainWindow();
  void connectAutomation();
  void watchPageProcess();
  // The web view's data folder; none when the window keeps no data.
  std::optional<std::filesystem::path> dataFolder() const;
  std::optional<std::filesystem::path> preparedDataFolder() const;
  // Another start of the program asked for the window.
  void raiseMainWindow();

  // Closing: hide at once, then let the page and its storage finish before the loop ends. The
  // first close decides the exit code.
  void beginClose(int exitCode);
  void finishClose();

  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onViewClose(WebKitWebView*, gpointer self);

  manifest::AppContext context_;
  const manifest::WindowSpec* windowSpec_ = nullptr;
  RuntimeFileScope fileScope_;
  CallRouter router_;
  PageBridge bridge_;
  StorageBridge storage_;
  CloseProcedure close_;
  std::optional<SingleInstance> instance_;
  std::unique_ptr<ShutdownSignals> signals_;
  std::unique_ptr<PageProcessWatch> pageWatch_;
  GObjectPtr<WebKitWebContext> webContext_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int exitCode_ = kExitClosed;
  bool quit_ = false;
  bool automationConnected_ = false;
};

}  // namespace shell
