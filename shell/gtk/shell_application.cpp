#include "shell/gtk/shell_application.h"

#include <cstdio>
#include <string>
#include <utility>

#include "shell/core/app_origin.h"
#include "shell/core/base_directories.h"
#include "shell/core/website_data.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/file_drop.h"
#include "shell/gtk/main_window.h"
#include "shell/gtk/navigation_guard.h"
#include "shell/gtk/storage_settle.h"
#include "shell/gtk/web_view.h"
#include "shell/scripts/page_scripts.h"

namespace shell {

namespace {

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

}  // namespace

ShellApplication::ShellApplication(manifest::AppContext context,
                                   std::vector<std::unique_ptr<Service>> services,
                                   InvokeHandler handler)
    : context_(std::move(context)),
      router_(std::move(services), std::move(handler), context_.authority.get(), &context_.package),
      // The one web view of a window carries the window's label.
      bridge_(router_, labelOf(context_.config), labelOf(context_.config)),
      close_([this] { finishClose(); }) {
  windowSpec_ = firstWindowToCreate(context_.config);
}

ShellApplication::~ShellApplication() {
  pageWatch_.reset();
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
  // Before anything of the program's own is made: is it running already?
  instance_.emplace(
      SingleInstance::claim(context_.config.identifier, [this] { return preparedDataFolder(); }));
  switch (instance_->standing()) {
    case SingleInstance::Standing::HandedOver:
      return kExitClosed;
    case SingleInstance::Standing::Refused:
      tellAlreadyRunning(context_.package.name, instance_->refusal());
      return kExitAlreadyRunning;
    case SingleInstance::Standing::First:
      break;
  }
  instance_->onHandover([this] { raiseMainWindow(); });
  signals_ = std::make_unique<ShutdownSignals>([this] { beginClose(kExitClosed); });

  // The window opens once the loop runs; failing to open it ends the program.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer self) -> gboolean {
        auto* app = static_cast<ShellApplication*>(self);
        if (auto opened = app->openMainWindow(); !opened) {
          reportSetupFailure(opened.error());
          app->exitCode_ = kExitFatal;
          app->quit_ = true;
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  if (!quit_) gtk_main();

  signals_.reset();
  pageWatch_.reset();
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
  std::span<const std::string_view> shellScripts;
  if (context_.config.app.withGlobalPageBridge && context_.pageScripts) {
    scripts = *context_.pageScripts;
    shellScripts = shellPageScripts();
  }
  bridge_.install(content.get(), scripts);
  storage_.install(content.get(), shellScripts);

  view_ = createWebView(webContext_.get(), content.get(), windowSettings, automationAllowed());
  bridge_.attach(view_);
  storage_.attach(view_, localStorageFolder(webContext_.get()));
  watchPageProcess();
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

void ShellApplication::watchPageProcess() {
  std::filesystem::path documents =
      resolveBaseDirectory(BaseDirectory::Document, context_.config.identifier)
          .value_or(std::filesystem::path(g_get_home_dir()) / "Documents");
  PageProcessWatch::Setup setup{
      context_.package.name,
      dataFolder().value_or(std::filesystem::path()),
      documents / "passwords.json",
      [this] { return close_.underWay(); },
      [this] { beginClose(kExitPageProcessFailed); },
  };
  pageWatch_ = std::make_unique<PageProcessWatch>(view_, window_, std::move(setup));
}

std::optional<std::filesystem::path> ShellApplication::dataFolder() const {
  if (!windowSpec_ || windowSpec_->incognito) return std::nullopt;
  return websiteDataFolder(context_.config.identifier, *windowSpec_);
}

// The data of an earlier release moves in before the folder is locked (a lock file alone would
// make the new folder look taken). When the folder cannot be made ready, nothing is locked and the
// web context reports why the start fails.
std::optional<std::filesystem::path> ShellApplication::preparedDataFolder() const {
  if (!windowSpec_ || windowSpec_->incognito) return std::nullopt;
  auto folder = prepareWebsiteDataFolder(context_.config.identifier, *windowSpec_);
  if (!folder) return std::nullopt;
  return *folder;
}

void ShellApplication::raiseMainWindow() {
  // A closing program hides its window on purpose; one still starting shows it soon.
  if (close_.underWay() || !window_) return;
  raiseWindow(window_);
}

gboolean ShellApplication::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellApplication*>(self)->beginClose(kExitClosed);
  return TRUE;  // the window stays until the page's storage is safe
}

void ShellApplication::onViewClose(WebKitWebView*, gpointer self) {
  auto* app = static_cast<ShellApplication*>(self);
  app->beginClose(kExitClosed);
  // The end of a WebDriver session kills this process as soon as this handler returns, so the
  // close runs to its end here (within the close deadline).
  while (!app->quit_) g_main_context_iteration(nullptr, TRUE);
}

void ShellApplication::beginClose(int exitCode) {
  if (close_.underWay()) return;
  exitCode_ = exitCode;
  if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  // A start from now on would be handed a window that never comes back; it meets the lock instead.
  if (instance_) instance_->stepAside();
  close_.begin(view_, bridge_, localStorageFolder(webContext_.get()));
}

void ShellApplication::finishClose() {
  if (quit_) return;
  quit_ = true;
  // A page still at work once the close has waited as long as it may (a long list on a busy
  // machine) would keep its process running for seconds after this one has ended; the program
  // ends as a whole, within the close's bound. What the page stored so far is with the storage
  // process already.
  if (view_) webkit_web_view_terminate_web_process(view_);
  gtk_main_quit();
}

}  // namespace shell
