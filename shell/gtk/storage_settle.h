// Waiting until what the page has put in local storage is in WebKit's files on disk.
//
// The page's local-storage writes travel from the web process to WebKit's network process, which
// commits them to its database files on a timer of about half a second, or at once when its link
// to this process closes; WebKit has no call that flushes them. So a settle runs a script in the
// page that ends with a round trip through the network process's storage queue (when it returns,
// every write the page made before it is in the network process), then watches the files of the
// local-storage folder until they have stopped changing for longer than that timer. The close of
// the window and the page's own hostBridge.storage.settle() both use it.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/gtk/gobject_ptr.h"

namespace shell {

// Where the context keeps its local-storage databases; empty when its data is not kept on disk.
std::filesystem::path localStorageFolder(WebKitWebContext* context);

// A function body for the page: the storage round trip alone. It never rejects.
inline constexpr char kStorageRoundTrip[] = "return indexedDB.databases().then(() => 0, () => 0);";

// What a settle found: whether the page answered its script, and whether the files then stayed
// unchanged long enough. A page that is gone (its process ended) does not answer; the files are
// watched all the same, since the network process may still hold writes it had before.
struct StorageSettled {
  bool pageAnswered = false;
};

class StorageSettle {
 public:
  using Done = std::function<void(common::Result<StorageSettled>)>;

  struct Limits {
    // How long the page's script may take before the files are watched without its answer.
    std::chrono::milliseconds page;
    // The whole settle; past it `done` gets an error.
    std::chrono::milliseconds total;
  };

  // Starts at once. `done` runs exactly once, on the main loop, unless cancel() comes first.
  static std::shared_ptr<StorageSettle> start(WebKitWebView* view, std::filesystem::path folder,
                                              std::string pageScript, Limits limits, Done done);

  // No answer comes after this; what is under way is abandoned.
  void cancel();
  // It has answered or been cancelled.
  bool finished() const { return finished_; }

  ~StorageSettle();
  StorageSettle(const StorageSettle&) = delete;
  StorageSettle& operator=(const StorageSettle&) = delete;

 private:
  struct StoredFile {
    std::string name;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    bool operator==(const StoredFile&) const = default;
  };

  StorageSettle(WebKitWebView* view, std::filesystem::path folder, Limits limits, Done done);
  void runPageScript(const std::string& script);
  void pageFinished(bool answered);
  void watchFiles();
  bool pollFiles();
  void finish(common::Result<StorageSettled> outcome);
  static std::vector<StoredFile> filesIn(const std::filesystem::path& folder);

  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<GCancellable> cancellable_;
  std::filesystem::path folder_;
  Limits limits_;
  Done done_;
  std::shared_ptr<StorageSettle> self_;  // keeps a settle under way alive
  StorageSettled found_;
  std::vector<StoredFile> files_;
  gint64 quietSince_ = 0;
  guint pageTimer_ = 0;
  guint totalTimer_ = 0;
  guint pollTimer_ = 0;
  bool pageDone_ = false;
  bool finished_ = false;
};

}  // namespace shell
