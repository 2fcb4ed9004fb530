// A page process that dies is not the end of the program. When the web view's web process ends
// on its own (a crash, too much memory), the window says so and loads the page again; when it
// dies again within a minute, a message box says where the saved list is kept, and once the user
// has closed it the program closes.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

namespace shell {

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
  void pageDied(const char* cause);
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
};

}  // namespace shell
