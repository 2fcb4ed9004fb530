// Closing the window without losing what the page stored: the window is hidden at once, then the
// page finishes the calls it is making (a chain of calls included, such as the mirror write that
// follows a save), its local storage settles on disk, and only then does the loop end. Every way
// the program ends on purpose runs it: the window's close, the end of a WebDriver session, a
// shutdown signal, a page process that keeps dying.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "shell/gtk/page_bridge.h"
#include "shell/gtk/storage_settle.h"

namespace shell {

class CloseProcedure {
 public:
  // `finished` runs once, when the procedure is done or its deadline has passed.
  explicit CloseProcedure(std::function<void()> finished);
  ~CloseProcedure();
  CloseProcedure(const CloseProcedure&) = delete;
  CloseProcedure& operator=(const CloseProcedure&) = delete;

  // Starts the close; later calls do nothing. The view may be null or its page process gone.
  void begin(WebKitWebView* view, const PageBridge& bridge, std::filesystem::path localStorage);

  bool underWay() const { return begun_; }
  bool done() const { return done_; }

 private:
  void waitForPendingCalls(int attemptsLeft, std::function<void()> then);
  void settle();
  void finish();

  std::function<void()> finished_;
  WebKitWebView* view_ = nullptr;
  const PageBridge* bridge_ = nullptr;
  std::filesystem::path localStorage_;
  std::shared_ptr<StorageSettle> settle_;
  guint deadline_ = 0;
  guint pendingPoll_ = 0;
  bool begun_ = false;
  bool done_ = false;
};

}  // namespace shell
