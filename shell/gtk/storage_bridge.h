// The host end of hostBridge.storage (shell/scripts/storage.js): a message handler of its own,
// beside the page bridge's, so its calls never reach the call router and the grants. settle
// answers true once the page's local storage is in its files on disk, false when the folder
// cannot take it, or an error text.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/storage_settle.h"

namespace shell {

class StorageBridge {
 public:
  StorageBridge() = default;
  ~StorageBridge();
  StorageBridge(const StorageBridge&) = delete;
  StorageBridge& operator=(const StorageBridge&) = delete;

  // Adds the shell's page scripts after the services' ones and registers the handler.
  void install(WebKitUserContentManager* manager, std::span<const std::string_view> pageScripts);
  // The view whose page asks, and the local-storage folder of its context (empty: not kept).
  void attach(WebKitWebView* view, std::filesystem::path localStorage);

 private:
  static gboolean onMessage(WebKitUserContentManager*, JSCValue* message,
                            WebKitScriptMessageReply* reply, gpointer self);
  void settle(WebKitScriptMessageReply* reply, JSCContext* context);

  GObjectPtr<WebKitUserContentManager> manager_;
  gulong handlerId_ = 0;
  WebKitWebView* view_ = nullptr;
  std::filesystem::path localStorage_;
  std::vector<std::shared_ptr<StorageSettle>> underWay_;
};

// Whether the folder can take the next writes: it exists, its file system is writable, and it has
// at least as much room left as the files in it take (a rewrite of the stored list needs about
// that much again in the database's log). False also when it cannot be examined.
bool folderCanTakeWrites(const std::filesystem::path& folder);

// window.webkit.messageHandlers.<name> in the page; storage.js names it too.
inline constexpr const char* kStorageHandlerName = "norrivaneStorage";

}  // namespace shell
