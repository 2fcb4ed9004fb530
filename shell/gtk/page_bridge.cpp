#include "shell/gtk/page_bridge.h"

#include <atomic>
#include <string>
#include <utility>

#include "shell/core/app_origin.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell {

// Shared with the replies, which may outlive the bridge (a service can hold one to the end).
struct PageBridge::State {
  int pending = 0;  // touched on the main thread only
};

namespace {

// Answers one page call exactly once. The answer always travels to the main thread, where the
// WebKit reply object lives; a reply dropped unanswered rejects the call.
class BridgeReply final : public Reply {
 public:
  BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context,
              std::shared_ptr<PageBridge::State> state)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        state_(std::move(state)) {
    ++state_->pending;
  }

  ~BridgeReply() override {
    if (!answered_.exchange(true)) deliver(false, "the call ended without an answer");
  }

  void resolve(nlohmann::json value) override {
    if (answered_.exchange(true)) return;
    // Invalid UTF-8 in a service's answer must not throw here: it is replaced.
    deliver(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  void reject(std::string message) override {
    if (answered_.exchange(true)) return;
    deliver(false, std::move(message));
  }

 private:
  struct Answer {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::shared_ptr<PageBridge::State> state;
    bool ok;
    std::string text;
  };

  void deliver(bool ok, std::string text) {
    auto* answer = new Answer{reply_, context_, std::move(state_), ok, std::move(text)};
    reply_ = nullptr;
    context_ = nullptr;
    // Runs at once on the main thread, or is queued to it from a worker.
    g_main_context_invoke(nullptr, &BridgeReply::sendOnMainThread, answer);
  }

  static gboolean sendOnMainThread(gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    if (answer->ok) {
      GObjectPtr<JSCValue> value =
          adoptRef(jsc_value_new_string(answer->context, answer->text.c_str()));
      webkit_script_message_reply_return_value(answer->reply, value.get());
    } else {
      webkit_script_message_reply_return_error_message(answer->reply, answer->text.c_str());
    }
    webkit_script_message_reply_unref(answer->reply);
    g_object_unref(answer->context);
    --answer->state->pending;
    delete answer;
    return G_SOURCE_REMOVE;
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::shared_ptr<PageBridge::State> state_;
  std::atomic<bool> answered_{false};
};

}  // namespace

PageBridge::PageBridge(CallRouter& router, std::string windowLabel, std::string webviewLabel)
    : router_(router),
      caller_{std::move(windowLabel), std::move(webviewLabel)},
      state_(std::make_shared<State>()) {}

PageBridge::~PageBridge() {
  if (manager_ && handlerId_) g_signal_handler_disconnect(manager_.get(), handlerId_);
}

void PageBridge::install(WebKitUserContentManager* manager,
                         std::span<const std::string_view> pageScripts) {
  manager_ = retainRef(manager);
  auto addScript = [manager](WebKitUserScript* script) {
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  for (std::string_view source : pageScripts) {
    std::string text(source);
    addScript(webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                     nullptr));
  }

  std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
  handlerId_ = g_signal_connect(manager, signal.c_str(), G_CALLBACK(&PageBridge::onMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kBridgeHandlerName, nullptr);
}

int PageBridge::pendingCalls() const { return state_->pending; }

gboolean PageBridge::onMessage(WebKitUserContentManager*, JSCValue* message,
                               WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  auto answer =
      std::make_shared<BridgeReply>(reply, jsc_value_get_context(message), bridge->state_);

  if (!jsc_value_is_string(message)) {
    answer->reject("invalid page call: the message is not a JSON text");
    return TRUE;
  }
  // Only the application's own documents ever load in the view (see navigation_guard), but the
  // origin is decided by what the view shows: anything else is remote, and remote gets nothing.
  const char* pageUri = bridge->view_ ? webkit_web_view_get_uri(bridge->view_) : nullptr;
  CallSource source{bridge->caller_,
                    pageUri && isAppOriginUri(pageUri)
                        ? manifest::CallOrigin::localPage()
                        : manifest::CallOrigin::remotePage(pageUri ? pageUri : "")};
  GBytesPtr bytes(jsc_value_to_string_as_bytes(message));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  bridge->router_.dispatch(std::string_view(data ? data : "", size), source, std::move(answer));
  return TRUE;
}

}  // namespace shell
