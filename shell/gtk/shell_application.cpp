#include "shell/gtk/shell_application.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "shell/core/app_origin.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/navigation_guard.h"
#include "shell/gtk/web_view.h"

namespace shell {

namespace {

constexpr int kFatalExitCode = 101;

// Close procedure timings. The page's local-storage writes travel from the web process to WebKit's
// network process, which commits them about half a second later, or at once when its link to this
// process closes. A value of megabytes streams over a socket for a while, and the web process ends
// with this process: a close that ends this process before the network process has read the value
// loses it.
constexpr int kPendingPollMs = 20;
constexpr int kPendingPollAttempts = 150;  // at most 3 s for calls still under way
constexpr guint kStoragePollMs = 50;
constexpr gint64 kStorageQuietUs = 700 * G_TIME_SPAN_MILLISECOND;  // longer than the commit timer
constexpr guint kCloseDeadlineMs = 5000;  // a hung page does not keep the program alive

// Answered by the network process's storage queue after the local-storage writes the page sent
// before it (measured: it waits for a stalled network process, and a value written before it
// survives even a kill right after it), so when it returns, those writes are out of the web
// process.
constexpr char kStorageRoundTrip[] = "return indexedDB.databases().then(() => 0, () => 0);";

void reportSetupFailure(const std::string& cause) {
  const char* program = g_get_prgname() ? g_get_prgname() : "norrivane";
  std::fprintf(stderr, "%s: fatal error: Failed to setup app: %s\n", program, cause.c_str());
  std::fflush(stderr);
}

const manifest::WindowSpec* firstWindowToCreate(const manifest::HostConfig& config) {
  for (const auto& windowSettings : config.app.windows) {
    if (windowSettings.create) return &windowSettings;
  }
  return nullptr;
}

std::string labelOf(const manifest::HostConfig& config) {
  const manifest::WindowSpec* windowSettings = firstWindowToCreate(config);
  return windowSettings ? windowSettings->label : std::string("main");
}

// Where the web view's local-storage databases are; empty when the data is not kept.
std::filesystem::path localStorageFolder(WebKitWebContext* context) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
  const char* base = data ? webkit_website_data_manager_get_base_data_directory(data) : nullptr;
  if (!base) return {};
  return std::filesystem::path(base) / "localstorage";
}

// Name, size and time of every file in the folder (the databases and their write-ahead logs).
std::vector<StoredFile> storedFiles(const std::filesystem::path& folder) {
  std::vector<StoredFile> files;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code statError;
    StoredFile file{entry->path().filename().string(), entry->file_size(statError),
                    entry->last_write_time(statError)};
    if (!statError) files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(),
            [](const StoredFile& a, const StoredFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace

ShellApplication::ShellApplication(manifest::AppContext context,
                                   std::vector<std::unique_ptr<Service>> services,
                                   InvokeHandler handler)
    : context_(std::move(context)),
      router_(std::move(services), std::move(handler), context_.authority.get(), &context_.package),
      // The one web view of a window carries the window's label.
      bridge_(router_, labelOf(context_.config), labelOf(context_.config)) {
  windowSpec_ = firstWindowToCreate(context_.config);
}

ShellApplication::~ShellApplication() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void ShellApplication::setupServices() {
  if (context_.assets) context_.assets->setupAssets();
  for (const auto& service : router_.services()) service->setup(*this);
}

void* ShellApplication::nativeWindow(std::string_view label) {
  if (!window_ || !windowSpec_ || label != windowSpec_->label) return nullptr;
  return window_;
}

void ShellApplication::postToMainThread(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int ShellApplication::run() {
  // The window opens once the loop runs; failing to open it ends the program.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer self) -> gboolean {
        auto* app = static_cast<ShellApplication*>(self);
        if (auto opened = app->openMainWindow(); !opened) {
          reportSetupFailure(opened.error());
          app->exitCode_ = kFatalExitCode;
          app->quit_ = true;
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!quit_) gtk_main();

  if (window_) {
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
    view_ = nullptr;
  }
  webContext_.reset();
  return exitCode_;
}

common::Result<void> ShellApplication::openMainWindow() {
  if (window_) return {};
  if (!windowSpec_) return common::fail("the configuration has no window to open");
  const manifest::WindowSpec& windowSettings = *windowSpec_;
  if (!context_.assets) return common::fail("the application has no page assets");

  std::string page = windowSettings.url.string();
  if (page.find("://") != std::string::npos && !isAppOriginUri(page))
    return common::fail("the window page " + page + " is not one of the application's own");
  std::string pageUri = isAppOriginUri(page) ? page : appPageUri(page);

  if (!webContext_) {
    auto webContext = createWebContext(context_.config, windowSettings, *context_.assets);
    if (!webContext) return common::fail(webContext.error());
    webContext_ = std::move(*webContext);
  }
  if (automationAllowed()) connectAutomation();

  auto window = createMainWindow(windowSettings, context_.defaultWindowIcon);
  if (!window) return common::fail(window.error());
  window_ = *window;

  GObjectPtr<WebKitUserContentManager> content = adoptRef(webkit_user_content_manager_new());
  std::span<const std::string_view> scripts;
  if (context_.config.app.withGlobalPageBridge && context_.pageScripts)
    scripts = *context_.pageScripts;
  bridge_.install(content.get(), scripts);

  view_ = createWebView(webContext_.get(), content.get(), windowSettings, automationAllowed());
  bridge_.attach(view_);
  guardNavigation(view_);
  if (windowSettings.dragDropEnabled) admitFileDrops(GTK_WIDGET(view_), fileScope_);
  g_signal_connect(view_, "close", G_CALLBACK(&ShellApplication::onViewClose), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&ShellApplication::onDeleteEvent), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, pageUri.c_str());
  presentMainWindow(window_, windowSettings);
  if (windowSettings.focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
  return {};
}

void ShellApplication::connectAutomation() {
  if (automationConnected_) return;
  automationConnected_ = true;
  webkit_web_context_set_automation_allowed(webContext_.get(), TRUE);
  g_signal_connect(
      webContext_.get(), "automation-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* app = static_cast<ShellApplication*>(self);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, app->context_.package.name.c_str());
        const auto& version = app->context_.package.version;
        webkit_application_info_set_version(info, version.major, version.minor, version.patch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session drives the one view there is; it never gets a second.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                           auto* app = static_cast<ShellApplication*>(self);
                           if (!app->view_) {
                             if (auto opened = app->openMainWindow(); !opened) return nullptr;
                           }
                           return app->view_;
                         }),
                         app);
      }),
      this);
}

gboolean ShellApplication::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellApplication*>(self)->beginClose();
  return TRUE;  // the window stays until the page's storage is safe
}

void ShellApplication::onViewClose(WebKitWebView*, gpointer self) {
  auto* app = static_cast<ShellApplication*>(self);
  app->beginClose();
  // The end of a WebDriver session kills this process as soon as this handler returns, so the
  // close runs to its end here (within the close deadline).
  while (!app->quit_) g_main_context_iteration(nullptr, TRUE);
}

void ShellApplication::beginClose() {
  if (closing_) return;
  closing_ = true;
  if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  g_timeout_add(
      kCloseDeadlineMs,
      [](gpointer self) -> gboolean {
        static_cast<ShellApplication*>(self)->finishClose();
        return G_SOURCE_REMOVE;
      },
      this);
  waitForPendingCalls(kPendingPollAttempts);
}

// Calls under way (a mirror file being written, say) finish before anything else happens.
void ShellApplication::waitForPendingCalls(int attemptsLeft) {
  if (bridge_.pendingCalls() == 0 || attemptsLeft <= 0) {
    settlePage();
    return;
  }
  struct Poll {
    ShellApplication* app;
    int attemptsLeft;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPendingPollMs,
      [](gpointer data) -> gboolean {
        auto* poll = static_cast<Poll*>(data);
        poll->app->waitForPendingCalls(poll->attemptsLeft);
        return G_SOURCE_REMOVE;
      },
      new Poll{this, attemptsLeft - 1}, [](gpointer data) { delete static_cast<Poll*>(data); });
}

// A round trip through the page and the network process's storage queue: when it returns, the
// page has run everything it had queued, and its local-storage writes are in the network process.
void ShellApplication::settlePage() {
  if (!view_) {
    finishClose();
    return;
  }
  webkit_web_view_call_async_javascript_function(
      view_, kStorageRoundTrip, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer self) {
        static_cast<ShellApplication*>(self)->settleStorage();
      },
      this);
}

// The network process writes on its own timer; once the local-storage files have stopped changing
// for longer than that timer, what the page stored is on disk, whatever ends the processes next.
void ShellApplication::settleStorage() {
  storageFolder_ = localStorageFolder(webContext_.get());
  if (storageFolder_.empty()) {
    finishClose();
    return;
  }
  storageFiles_ = storedFiles(storageFolder_);
  storageQuietSince_ = g_get_monotonic_time();
  g_timeout_add(
      kStoragePollMs,
      [](gpointer self) -> gboolean {
        return static_cast<ShellApplication*>(self)->pollStorage() ? G_SOURCE_CONTINUE
                                                                   : G_SOURCE_REMOVE;
      },
      this);
}

bool ShellApplication::pollStorage() {
  if (quit_) return false;
  std::vector<StoredFile> files = storedFiles(storageFolder_);
  gint64 now = g_get_monotonic_time();
  if (files != storageFiles_) {
    storageFiles_ = std::move(files);
    storageQuietSince_ = now;
    return true;
  }
  if (now - storageQuietSince_ < kStorageQuietUs) return true;
  finishClose();
  return false;
}

void ShellApplication::finishClose() {
  if (quit_) return;
  quit_ = true;
  gtk_main_quit();
}

}  // namespace shell
