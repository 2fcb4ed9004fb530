#include "shell/gtk/page_bridge.h"

#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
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
    // Runs at once on the main thread while its loop runs, and is queued to it otherwise. Not
    // g_main_context_invoke: from a worker it would run the answer on the worker itself whenever
    // no loop holds the main context (after the loop has ended, at exit).
    if (g_main_context_is_owner(g_main_context_default())) {
      sendOnMainThread(answer);
    } else {
      g_idle_add_full(G_PRIORITY_DEFAULT, &BridgeReply::sendOnMainThread, answer, nullptr);
    }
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

// 128 random bits as hex: nothing in the page can guess them.
std::string makeCallKey() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (errno != EINTR) {
      // Without the system's randomness GLib's generator still keeps the key from the frames.
      for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(g_random_int());
      break;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (std::uint8_t byte : bytes) {
    key += kHex[byte >> 4];
    key += kHex[byte & 0xF];
  }
  return key;
}

std::string withCallKey(std::string_view script, const std::string& key) {
  std::string text(script);
  for (std::size_t at = text.find(kCallKeyPlaceholder); at != std::string::npos;
       at = text.find(kCallKeyPlaceholder, at + key.size())) {
    text.replace(at, kCallKeyPlaceholder.size(), key);
  }
  return text;
}

}  // namespace

PageBridge::PageBridge(CallRouter& router, std::string windowLabel, std::string webviewLabel)
    : router_(router),
      caller_{std::move(windowLabel), std::move(webviewLabel)},
      callKey_(makeCallKey()),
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
    const std::string text = withCallKey(source, callKey_);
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
  GBytesPtr bytes(jsc_value_to_string_as_bytes(message));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  auto call = parsePageCall(std::string_view(data ? data : "", size));
  if (!call) {
    answer->reject(call.error());
    return TRUE;
  }
  // A call is the application's own when the top frame's bridge sent it (only it knows the key)
  // while the view shows the application's origin; anything else is remote, and remote gets
  // nothing.
  const char* pageUri = bridge->view_ ? webkit_web_view_get_uri(bridge->view_) : nullptr;
  const bool fromBridge = call->key == bridge->callKey_;
  CallSource source{bridge->caller_,
                    fromBridge && pageUri && isAppOriginUri(pageUri)
                        ? manifest::CallOrigin::localPage()
                        : manifest::CallOrigin::remotePage(fromBridge && pageUri ? pageUri : "")};
  bridge->router_.route(std::move(*call), source, std::move(answer));
  return TRUE;
}

}  // namespace shell
