// The host end of the page bridge: the message handler (with replies) that the core bridge script
// posts each call to, and the page scripts injected at document start in the top frame. Pages of
// other origins never load in the view, since the navigation guard refuses them, but every frame
// of the page can post to the handler, and the handler is not told which one did. So the bridge
// makes a key for each run, writes it into the page scripts in place of kCallKeyPlaceholder (the
// core bridge's closure keeps it from the page's own scripts), and counts a call as local only
// when it carries the key and the view shows the application's own origin. Any other call is a
// remote page's, which no grant admits.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/call_router.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell {

class PageBridge {
 public:
  PageBridge(CallRouter& router, std::string windowLabel, std::string webviewLabel);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Adds the page scripts (in their order, at document start, before any script of the page, the
  // run's key in place of the placeholder) and registers the handler. Call before the view loads
  // anything.
  void install(WebKitUserContentManager* manager, std::span<const std::string_view> pageScripts);
  // The view whose address decides whether a call comes from the application's own page.
  void attach(WebKitWebView* view) { view_ = view; }

  // Calls taken but not answered yet.
  int pendingCalls() const;

  // What the bridge shares with its replies, which may outlive it.
  struct State;

 private:
  static gboolean onMessage(WebKitUserContentManager* manager, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self);

  CallRouter& router_;
  Caller caller_;
  const std::string callKey_;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> manager_;
  gulong handlerId_ = 0;
  std::shared_ptr<State> state_;
};

// window.webkit.messageHandlers.<name> in the page; core_bridge.js names it too.
inline constexpr const char* kBridgeHandlerName = "norrivaneBridge";
// Where core_bridge.js holds the run's key.
inline constexpr std::string_view kCallKeyPlaceholder = "@NORRIVANE_CALL_KEY@";

}  // namespace shell
