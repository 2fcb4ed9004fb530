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
// The Documents folder may lie on a disk that stopped answering; the box does not wait longer
// than this to learn whether passwords.json is there.
constexpr guint kMirrorLookupMs = 1000;

// Said in both boxes: a dialog's fields live in the page alone, and the page is gone.
constexpr char kUnsavedInputLostText[] =
    "開いていた入力画面に入力し、まだ保存していなかった内容は失われました。";

std::string reloadedText() {
  return std::string("表示処理が予期せず終了したため、画面を読み込み直しました。\n") +
         kUnsavedInputLostText;
}

}  // namespace

std::string pageGaveUpText(const std::filesystem::path& dataFolder,
                           const std::optional<std::filesystem::path>& mirror) {
  std::string text = std::string("表示処理がふたたび予期せず終了しました。\n") +
                     kUnsavedInputLostText +
                     "\n\n"
                     "保存した一覧は次のフォルダに保管されています。\n" +
                     dataFolder.string() + "\n\n";
  if (mirror) text += "一覧の写しは次のファイルにもあります。\n" + mirror->string() + "\n\n";
  return text + "Norrivane を終了します。";
}

PageProcessWatch::PageProcessWatch(WebKitWebView* view, GtkWindow* window, Setup setup)
    : view_(view), window_(window), setup_(std::move(setup)) {
  handler_ = g_signal_connect(view_, "web-process-terminated",
                              G_CALLBACK(&PageProcessWatch::onTerminated), this);
}

PageProcessWatch::~PageProcessWatch() {
  if (handler_) g_signal_handler_disconnect(view_, handler_);
  if (grace_) g_source_remove(grace_);
  if (mirrorLookupLimit_) g_source_remove(mirrorLookupLimit_);
  // A look still under way answers "cancelled" and then leaves this watch alone.
  if (mirrorLookup_) g_cancellable_cancel(mirrorLookup_.get());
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
                        ")");
  lookForMirror();
}

// The copy is named only when it is there (a list never saved has none), looked for off the main
// thread.
void PageProcessWatch::lookForMirror() {
  mirrorLookup_ = adoptRef(g_cancellable_new());
  GObjectPtr<GFile> mirror = adoptRef(g_file_new_for_path(setup_.mirror.c_str()));
  g_file_query_info_async(mirror.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                          G_PRIORITY_DEFAULT, mirrorLookup_.get(),
                          &PageProcessWatch::onMirrorLookedAt, this);
  mirrorLookupLimit_ = g_timeout_add(
      kMirrorLookupMs,
      [](gpointer self) -> gboolean {
        auto* watch = static_cast<PageProcessWatch*>(self);
        watch->mirrorLookupLimit_ = 0;
        watch->tellGaveUp(false);
        return G_SOURCE_REMOVE;
      },
      this);
}

void PageProcessWatch::onMirrorLookedAt(GObject* file, GAsyncResult* result, gpointer self) {
  GErrorOut error;
  GObjectPtr<GFileInfo> info =
      adoptRef(g_file_query_info_finish(G_FILE(file), result, error.out()));
  // Cancelled: told already without it, or the watch is gone.
  if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  const bool there = info && g_file_info_get_file_type(info.get()) == G_FILE_TYPE_REGULAR;
  static_cast<PageProcessWatch*>(self)->tellGaveUp(there);
}

void PageProcessWatch::tellGaveUp(bool mirrorExists) {
  if (mirrorLookupLimit_) {
    g_source_remove(mirrorLookupLimit_);
    mirrorLookupLimit_ = 0;
  }
  g_cancellable_cancel(mirrorLookup_.get());
  std::optional<std::filesystem::path> mirror;
  if (mirrorExists) mirror = setup_.mirror;
  reportOnStandardError("the saved list is kept in " + setup_.dataFolder.string() +
                        (mirror ? " and mirrored in " + mirror->string() : std::string()) +
                        "; closing once the message is answered");
  messageBox(GTK_MESSAGE_ERROR, pageGaveUpText(setup_.dataFolder, mirror),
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
