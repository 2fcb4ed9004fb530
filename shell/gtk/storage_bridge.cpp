/*
 * Answers the page's storage settle requests through their own script message handler. install
 * adds the shell's page scripts and hooks onMessage to replies of kStorageHandlerName; attach then
 * names the view and its local-storage folder. onMessage admits only the application's own page
 * and the single request "settle". settle keeps one StorageSettle per request in underWay_, and
 * its outcome answers the page through a PendingAnswer: true or false from folderCanTakeWrites, or
 * an error text.
 */
#include "shell/gtk/storage_bridge.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "shell/core/app_origin.h"

namespace shell {

namespace {

// The page learns within a few seconds; a page that stores without pause may not settle in time.
constexpr StorageSettle::Limits kSettleLimits{std::chrono::milliseconds(2000),
                                              std::chrono::milliseconds(4000)};

// One SQLite page and its log header: what even a tiny change needs.
constexpr std::uintmax_t kLeastRoom = 64 * 1024;

// One page request waiting for its settle: the reply and the context its answer is made in.
class PendingAnswer {
 public:
  // Takes its own references on the reply and the context, so the answer can be made after the
  // message handler has returned.
  PendingAnswer(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(retainRef(context)) {}
  // A request dropped without an answer still gets one, as an error, when its last holder lets go.
  ~PendingAnswer() {
    if (reply_) {
      webkit_script_message_reply_return_error_message(reply_, "the storage settle was abandoned");
      webkit_script_message_reply_unref(reply_);
    }
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  void resolve(bool settled) {
    GObjectPtr<JSCValue> value = adoptRef(jsc_value_new_boolean(context_.get(), settled));
    webkit_script_message_reply_return_value(reply_, value.get());
    release();
  }
  void reject(const std::string& message) {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
    release();
  }

 private:
  // With reply_ cleared the destructor stays silent, so each reply is answered exactly once.
  void release() {
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
  }
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

}  // namespace

bool folderCanTakeWrites(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return false;
  if (disk.f_flag & ST_RDONLY) return false;
  // Counts only the folder's direct entries; one whose size cannot be read counts as zero.
  std::uintmax_t taken = 0;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code sizeError;
    std::uintmax_t size = entry->file_size(sizeError);
    if (!sizeError) taken += size;
  }
  // f_bavail blocks of f_frsize bytes are free to unprivileged writers; 1000 blocks of 4096 bytes
  // give 4,096,000. With 10 MB of files the folder needs 10 MB free; with 20 KB it still needs
  // kLeastRoom, 64 KB.
  std::uintmax_t room = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
  return room >= std::max(taken, kLeastRoom);
}

StorageBridge::~StorageBridge() {
  // The running settles are cancelled before the handler is disconnected.
  for (auto& settle : underWay_) settle->cancel();
  if (manager_ && handlerId_) g_signal_handler_disconnect(manager_.get(), handlerId_);
}

void StorageBridge::install(WebKitUserContentManager* manager,
                            std::span<const std::string_view> pageScripts) {
  manager_ = retainRef(manager);
  for (std::string_view source : pageScripts) {
    std::string text(source);
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  // The detailed signal name delivers only this handler's messages, not the page bridge's.
  std::string signal = std::string("script-message-with-reply-received::") + kStorageHandlerName;
  handlerId_ =
      g_signal_connect(manager, signal.c_str(), G_CALLBACK(&StorageBridge::onMessage), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kStorageHandlerName, nullptr);
}

void StorageBridge::attach(WebKitWebView* view, std::filesystem::path localStorage) {
  view_ = view;
  localStorage_ = std::move(localStorage);
}

gboolean StorageBridge::onMessage(WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<StorageBridge*>(self);
  // A view not yet attached, or one without a URI, is refused like a foreign page.
  const char* pageUri = bridge->view_ ? webkit_web_view_get_uri(bridge->view_) : nullptr;
  if (!pageUri || !isAppOriginUri(pageUri)) {
    webkit_script_message_reply_return_error_message(
        reply, "storage requests are taken from the application's own page only");
    return TRUE;
  }
  GCharPtr kind(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  if (!kind || std::string_view(kind.get()) != "settle") {
    webkit_script_message_reply_return_error_message(
        reply, "invalid storage request: the only request is \"settle\"");
    return TRUE;
  }
  // Returning TRUE tells WebKit the reply is answered here or later; each branch above has
  // answered it already.
  bridge->settle(reply, jsc_value_get_context(message));
  return TRUE;
}

void StorageBridge::settle(WebKitScriptMessageReply* reply, JSCContext* context) {
  // An empty folder comes from attach when the window keeps no data, such as an incognito one.
  if (localStorage_.empty()) {
    webkit_script_message_reply_return_error_message(
        reply, "this window keeps no local storage on disk, so there is nothing to settle");
    return;
  }
  auto pending = std::make_shared<PendingAnswer>(reply, context);
  // The callback captures the list's address and a copy of the folder rather than this; the
  // destructor cancels every settle before the list goes away.
  auto* settles = &underWay_;
  std::filesystem::path folder = localStorage_;
  underWay_.push_back(StorageSettle::start(
      view_, localStorage_, kStorageRoundTrip, kSettleLimits,
      [pending, settles, folder](common::Result<StorageSettled> outcome) {
        // Prunes the settles that report finished, so the list does not keep completed ones.
        std::erase_if(*settles, [](const auto& settle) { return settle->finished(); });
        if (!outcome) {
          pending->reject(outcome.error());
        } else if (!outcome->pageAnswered) {
          pending->reject("the page did not finish its storage round trip in time");
        } else {
          // Settled means the files stopped changing; whether they took the writes is the
          // folder's to say.
          pending->resolve(folderCanTakeWrites(folder));
        }
      }));
}

}  // namespace shell
