// The host end of the page bridge. The page's own world gets window.hostBridge from the core
// bridge script; its calls travel as DOM events to a relay script in an isolated script world,
// the only world where the host's message handler exists, and only in the top frame. No frame of
// another origin can reach the handler, and the host answers only while the view shows the
// application's own page.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/core/call_router.h"

namespace shell {

class PageBridge {
 public:
  PageBridge(CallRouter& router, std::string windowLabel, std::string webviewLabel);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Adds the relay and the page scripts (in their order, at document start, before any script of
  // the page) and registers the handler. Call before the view loads anything.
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
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* manager_ = nullptr;
  gulong handlerId_ = 0;
  std::shared_ptr<State> state_;
};

// The name of the handler and of the isolated world that holds it.
inline constexpr const char* kBridgeHandlerName = "norrivaneBridge";
inline constexpr const char* kBridgeWorldName = "norrivane-bridge";

}  // namespace shell
