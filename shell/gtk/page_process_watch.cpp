#include "shell/gtk/page_process_watch.h"

#include <string>

#include "shell/core/standard_error.h"

namespace shell {

namespace {

// A page that dies again this soon after it was loaded again will keep dying.
constexpr gint64 kRepeatWindowUs = 60 * G_TIME_SPAN_SECOND;
// A logout signals the page's processes and this one at about the same moment: a close that
// starts this soon after the page's death was the cause of it, not a crash to tell the user about.
constexpr guint kShutdownGraceMs = 500;

// Said in both boxes: a dialog's fields live in the page alone, and the page is gone.
constexpr char kUnsavedInputLostText[] =
    "開いていた入力画面に入力し、まだ保存していなかった内容は失われました。";

std::string reloadedText() {
  return std::string("表示処理が予期せず終了したため、画面を読み込み直しました。\n") +
         kUnsavedInputLostText;
}

std::string gaveUpText(const std::filesystem::path& dataFolder,
                       const std::filesystem::path& mirror) {
  return std::string("表示処理がふたたび予期せず終了しました。\n") + kUnsavedInputLostText +
         "\n\n"
         "保存した一覧は次のフォルダに保管されています。\n" +
         dataFolder.string() +
         "\n\n"
         "一覧の写しは次のファイルにもあります。\n" +
         mirror.string() +
         "\n\n"
         "Norrivane を終了します。";
}

}  // namespace

PageProcessWatch::PageProcessWatch(WebKitWebView* view, GtkWindow* window, Setup setup)
    : view_(view), window_(window), setup_(std::move(setup)) {
  handler_ = g_signal_connect(view_, "web-process-terminated",
                              G_CALLBACK(&PageProcessWatch::onTerminated), this);
}

PageProcessWatch::~PageProcessWatch() {
  if (handler_) g_signal_handler_disconnect(view_, handler_);
  if (grace_) g_source_remove(grace_);
}

void PageProcessWatch::onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  // Ended on purpose by the program itself: nothing to tell.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* watch = static_cast<PageProcessWatch*>(self);
  if (watch->grace_) return;
  watch->cause_ = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                      ? "it used more memory than allowed"
                      : "it crashed or was killed";
  watch->grace_ = g_timeout_add(
      kShutdownGraceMs,
      [](gpointer self) -> gboolean {
        auto* watch = static_cast<PageProcessWatch*>(self);
        watch->grace_ = 0;
        watch->pageDied(watch->cause_);
        return G_SOURCE_REMOVE;
      },
      watch);
}

void PageProcessWatch::pageDied(const char* cause) {
  // A logout or Ctrl+C ends the page's processes together with this one.
  if (gaveUp_ || (setup_.closing && setup_.closing())) return;
  gint64 now = g_get_monotonic_time();
  bool again = lastDeath_ != 0 && now - lastDeath_ < kRepeatWindowUs;
  lastDeath_ = now;
  if (!again) {
    reportOnStandardError(std::string("the page's process ended (") + cause +
                          "); loading the page again");
    // Said without waiting for the user, while the page comes back behind the box.
    messageBox(GTK_MESSAGE_WARNING, reloadedText(), nullptr);
    webkit_web_view_reload(view_);
    return;
  }
  gaveUp_ = true;
  reportOnStandardError(std::string("the page's process ended again within a minute (") + cause +
                        "); the saved list is kept in " + setup_.dataFolder.string() +
                        " and mirrored in " + setup_.mirror.string() +
                        "; closing once the message is answered");
  messageBox(GTK_MESSAGE_ERROR, gaveUpText(setup_.dataFolder, setup_.mirror),
             [](GtkWidget*, gint, gpointer self) {
               auto* watch = static_cast<PageProcessWatch*>(self);
               if (watch->setup_.giveUp) watch->setup_.giveUp();
             });
}

// A box on the window that closes itself when answered, after `answered` has run.
void PageProcessWatch::messageBox(GtkMessageType type, const std::string& text,
                                  void (*answered)(GtkWidget*, gint, gpointer)) {
  GtkWidget* box = gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), setup_.title.c_str());
  if (answered) g_signal_connect(box, "response", G_CALLBACK(answered), this);
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(box);
}

}  // namespace shell
