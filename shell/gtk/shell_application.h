// The running application on GTK: the main window with its web view, the page bridge, the call
// router with the services, and the close procedure that keeps what the page stored.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "manifest/app_context.h"
#include "shell/core/app_builder.h"
#include "shell/core/call_router.h"
#include "shell/core/path_scope.h"
#include "shell/core/service.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/page_bridge.h"

namespace shell {

// One file of the local-storage folder as last seen, to tell when the storage has stopped writing.
struct StoredFile {
  std::string name;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  bool operator==(const StoredFile&) const = default;
};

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

  // Closing: hide at once, then let the page and its storage finish before the loop ends.
  void beginClose();
  void waitForPendingCalls(int attemptsLeft);
  void settlePage();
  void settleStorage();
  bool pollStorage();
  void finishClose();

  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onViewClose(WebKitWebView*, gpointer self);

  manifest::AppContext context_;
  const manifest::WindowSpec* windowSpec_ = nullptr;
  RuntimeFileScope fileScope_;
  CallRouter router_;
  PageBridge bridge_;
  GObjectPtr<WebKitWebContext> webContext_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::filesystem::path storageFolder_;
  std::vector<StoredFile> storageFiles_;
  gint64 storageQuietSince_ = 0;
  int exitCode_ = 0;
  bool closing_ = false;
  bool quit_ = false;
  bool automationConnected_ = false;
};

}  // namespace shell
