// A page process that dies is not the end of the program. When the web view's web process ends
// on its own (a crash, too much memory), the window says so and loads the page again; when it
// dies again within a minute, a message box says where the saved list is kept, and once the user
// has closed it the program closes.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/gtk/gobject_ptr.h"

namespace shell {

// What the box after the second death says: where the list is kept, and where its copy is when
// there is one (`mirror`, given only when that file exists).
std::string pageGaveUpText(const std::filesystem::path& dataFolder,
                           const std::optional<std::filesystem::path>& mirror);

class PageProcessWatch {
 public:
  struct Setup {
    std::string title;                 // of the message boxes: the product name
    std::filesystem::path dataFolder;  // where the web view keeps local storage
    std::filesystem::path mirror;      // passwords.json in the Documents folder
    std::function<bool()> closing;     // the program is closing: a dying page is expected
    std::function<void()> giveUp;      // the second death's box was closed
  };

  PageProcessWatch(WebKitWebView* view, GtkWindow* window, Setup setup);
  ~PageProcessWatch();
  PageProcessWatch(const PageProcessWatch&) = delete;
  PageProcessWatch& operator=(const PageProcessWatch&) = delete;

 private:
  static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void onMirrorLookedAt(GObject* file, GAsyncResult* result, gpointer self);
  void pageDied(const char* cause);
  void lookForMirror();
  void tellGaveUp(bool mirrorExists);
  void messageBox(GtkMessageType type, const std::string& text,
                  void (*answered)(GtkWidget*, gint, gpointer));

  WebKitWebView* view_;
  GtkWindow* window_;
  Setup setup_;
  gulong handler_ = 0;
  gint64 lastDeath_ = 0;  // monotonic microseconds; 0 before the first
  guint grace_ = 0;       // a death waiting to be told
  const char* cause_ = "";
  bool gaveUp_ = false;
  // While passwords.json is looked for after the second death: the look and its time limit.
  GObjectPtr<GCancellable> mirrorLookup_;
  guint mirrorLookupLimit_ = 0;
};

}  // namespace shell
