/*
 * Runs a script in a web view, then polls the local-storage folder until its file names, sizes and
 * write times stop changing, and reports the outcome once through a callback. start() makes the
 * settle own itself through self_, arms the total timer and runs the script. The script's answer
 * or the page timer leads to pageFinished(), which cancels the pending call and starts polling.
 * The poll, the total timer or cancel() ends in finish(), which clears every timer, lets go of
 * self_ and calls done. The finished_ and pageDone_ flags turn every later path into a no-op.
 */
#include "shell/gtk/storage_settle.h"

#include <algorithm>
#include <utility>

namespace shell {

namespace {

// With the 700 ms quiet span, the folder is read about 14 times before a settle can end on
// unchanged files.
constexpr guint kPollMs = 50;
// Longer than the network process's commit timer (about 500 ms): files unchanged for this long
// after the round trip hold every write that reached the network process before it.
constexpr gint64 kQuietUs = 700 * G_TIME_SPAN_MILLISECOND;

// A negative span is clamped to 0 before the cast, so such a limit fires its timer at once instead
// of wrapping to a huge guint: -5 ms gives 0.
guint milliseconds(std::chrono::milliseconds span) {
  return static_cast<guint>(std::max<std::chrono::milliseconds::rep>(span.count(), 0));
}

}  // namespace

// Empty when there is no context, or its data is ephemeral or has no base directory; watchFiles()
// then ends the settle right after the page step.
std::filesystem::path localStorageFolder(WebKitWebContext* context) {
  WebKitWebsiteDataManager* data =
      context ? webkit_web_context_get_website_data_manager(context) : nullptr;
  if (!data || webkit_website_data_manager_is_ephemeral(data)) return {};
  const char* base = webkit_website_data_manager_get_base_data_directory(data);
  if (!base) return {};
  return std::filesystem::path(base) / "localstorage";
}

std::shared_ptr<StorageSettle> StorageSettle::start(WebKitWebView* view,
                                                    std::filesystem::path folder,
                                                    std::string pageScript, Limits limits,
                                                    Done done) {
  // The constructor is private, so make_shared cannot reach it; the settle then holds itself
  // through self_ until finish() lets go.
  std::shared_ptr<StorageSettle> settle(
      new StorageSettle(view, std::move(folder), limits, std::move(done)));
  settle->self_ = settle;
  settle->totalTimer_ = g_timeout_add(
      milliseconds(limits.total),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<StorageSettle*>(data);
        // Zeroed before finish(), because returning G_SOURCE_REMOVE already drops this source and
        // finish() must not remove it again.
        self->totalTimer_ = 0;
        self->finish(common::fail("the local storage did not settle within " +
                                  std::to_string(self->limits_.total.count()) + " ms"));
        return G_SOURCE_REMOVE;
      },
      settle.get());
  // Called after self_ is set, since runPageScript copies it; with a null view and an empty
  // folder, done runs before start() returns.
  settle->runPageScript(pageScript);
  return settle;
}

StorageSettle::StorageSettle(WebKitWebView* view, std::filesystem::path folder, Limits limits,
                             Done done)
    : view_(retainRef(view)),
      cancellable_(adoptRef(g_cancellable_new())),
      folder_(std::move(folder)),
      limits_(limits),
      done_(std::move(done)) {}

StorageSettle::~StorageSettle() {
  // After finish() all three ids are zero; any timer still armed is removed so its callback never
  // gets a destroyed settle.
  for (guint timer : {pageTimer_, totalTimer_, pollTimer_}) {
    if (timer) g_source_remove(timer);
  }
}

void StorageSettle::cancel() {
  // With done_ cleared, finish() marks the settle finished, stops everything and releases self_
  // without calling anyone.
  done_ = nullptr;
  finish(common::fail("cancelled"));
}

void StorageSettle::runPageScript(const std::string& script) {
  // With no view, the page counts as not answering and the files are still watched.
  if (!view_) {
    pageFinished(false);
    return;
  }
  pageTimer_ = g_timeout_add(
      milliseconds(limits_.page),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<StorageSettle*>(data);
        self->pageTimer_ = 0;
        self->pageFinished(false);
        return G_SOURCE_REMOVE;
      },
      this);
  // The answer may come after this settle has finished (or never, when the loop has ended): it
  // holds its own reference.
  auto* keep = new std::shared_ptr<StorageSettle>(self_);
  webkit_web_view_call_async_javascript_function(
      view_.get(), script.c_str(), -1, nullptr, nullptr, nullptr, cancellable_.get(),
      [](GObject* view, GAsyncResult* result, gpointer data) {
        // Takes back the heap shared_ptr so it is freed on every path out of this callback.
        std::unique_ptr<std::shared_ptr<StorageSettle>> keep(
            static_cast<std::shared_ptr<StorageSettle>*>(data));
        GErrorOut error;
        // A call cancelled by pageFinished() or finish() also arrives here with an error;
        // pageFinished() ignores it because pageDone_ or finished_ is already set.
        GObjectPtr<JSCValue> value = adoptRef(webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(view), result, error.out()));
        (*keep)->pageFinished(!error);
      },
      keep);
}

void StorageSettle::pageFinished(bool answered) {
  // Runs once: whichever of the page timer and the script answer comes second is ignored, as is
  // anything after finish().
  if (pageDone_ || finished_) return;
  pageDone_ = true;
  found_.pageAnswered = answered;
  if (pageTimer_) {
    g_source_remove(pageTimer_);
    pageTimer_ = 0;
  }
  // Stops a script call still pending when the page timer won.
  g_cancellable_cancel(cancellable_.get());
  watchFiles();
}

void StorageSettle::watchFiles() {
  // No folder means nothing on disk to wait for, so the page step's result is reported at once.
  if (folder_.empty()) {
    finish(found_);
    return;
  }
  // The first snapshot and its time start the quiet span; an unreadable folder lists as empty and
  // counts as unchanged while it stays so.
  files_ = filesIn(folder_);
  quietSince_ = g_get_monotonic_time();
  pollTimer_ = g_timeout_add(
      kPollMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<StorageSettle*>(data);
        // Once pollFiles() turns false, the id is zeroed because returning G_SOURCE_REMOVE drops
        // the source.
        if (self->pollFiles()) return G_SOURCE_CONTINUE;
        self->pollTimer_ = 0;
        self->finish(self->found_);
        return G_SOURCE_REMOVE;
      },
      this);
}

// True while the files are still changing or have not been quiet for long enough.
bool StorageSettle::pollFiles() {
  std::vector<StoredFile> files = filesIn(folder_);
  gint64 now = g_get_monotonic_time();
  // Any difference in name, size or write time restarts the quiet span: a change seen at 300 ms
  // moves the earliest end to 1000 ms.
  if (files != files_) {
    files_ = std::move(files);
    quietSince_ = now;
    return true;
  }
  // Files that keep changing are capped only by the total timer.
  return now - quietSince_ < kQuietUs;
}

void StorageSettle::finish(common::Result<StorageSettled> outcome) {
  // Several paths reach here (total timer, poll, empty folder, cancel); only the first counts.
  if (finished_) return;
  finished_ = true;
  // Abandons a script call still pending when the total timer or cancel() ends the settle first.
  g_cancellable_cancel(cancellable_.get());
  // Each id is removed and zeroed, so neither a callback nor the destructor touches it again.
  for (guint* timer : {&pageTimer_, &totalTimer_, &pollTimer_}) {
    if (*timer) g_source_remove(*timer);
    *timer = 0;
  }
  Done done = std::move(done_);
  // Released last: the caller may drop its own reference inside `done`.
  std::shared_ptr<StorageSettle> self = std::move(self_);
  if (done) done(std::move(outcome));
}

// Name, size and time of every file in the folder (the databases and their write-ahead logs).
std::vector<StorageSettle::StoredFile> StorageSettle::filesIn(const std::filesystem::path& folder) {
  std::vector<StoredFile> files;
  std::error_code error;
  // Iteration stops at the first error and keeps what was listed so far, so a missing folder gives
  // an empty list.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code statError;
    StoredFile file{entry->path().filename().string(), entry->file_size(statError),
                    entry->last_write_time(statError)};
    // An entry is kept only when statError is clear after both reads.
    if (!statError) files.push_back(std::move(file));
  }
  // Sorted by name so the comparison with files_ does not depend on the order the directory yields
  // entries.
  std::sort(files.begin(), files.end(),
            [](const StoredFile& a, const StoredFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace shell
