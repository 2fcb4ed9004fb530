#include "shell/gtk/close_procedure.h"

#include <utility>

namespace shell {

namespace {

constexpr guint kPendingPollMs = 20;
constexpr int kPendingPollAttempts = 150;  // at most 3 s for host calls still under way
// A hung page does not keep the (hidden) program alive for long; a page busy with a long list
// on a loaded machine has time to finish the save it is making.
constexpr guint kDeadlineMs = 15000;
// Within the deadline, the page may take this long to finish its calls before the storage
// files are settled without it; the rest (more than the files' quiet time) is for the files.
constexpr StorageSettle::Limits kSettleLimits{std::chrono::milliseconds(12000),
                                              std::chrono::milliseconds(14900)};

// The page finishes the calls it is making, a chain of awaited calls included (hostBridge's
// whenIdle), then the storage round trip follows, so that every local-storage write the page made
// on the way is in the network process when it returns. Without the bridge only the round trip.
constexpr char kClosePageScript[] = R"js(
  const core = window.hostBridge && window.hostBridge.core;
  const idle = core && typeof core.whenIdle === 'function' ? core.whenIdle() : Promise.resolve();
  return idle.then(() => indexedDB.databases()).then(() => 0, () => 0);
)js";

}  // namespace

CloseProcedure::CloseProcedure(std::function<void()> finished) : finished_(std::move(finished)) {}

CloseProcedure::~CloseProcedure() {
  if (settle_) settle_->cancel();
  if (deadline_) g_source_remove(deadline_);
  if (pendingPoll_) g_source_remove(pendingPoll_);
}

void CloseProcedure::begin(WebKitWebView* view, const PageBridge& bridge,
                           std::filesystem::path localStorage) {
  if (begun_) return;
  begun_ = true;
  view_ = view;
  bridge_ = &bridge;
  localStorage_ = std::move(localStorage);
  deadline_ = g_timeout_add(
      kDeadlineMs,
      [](gpointer self) -> gboolean {
        auto* procedure = static_cast<CloseProcedure*>(self);
        procedure->deadline_ = 0;
        procedure->finish();
        return G_SOURCE_REMOVE;
      },
      this);
  settle();
}

// The page and its storage first; a page process that is gone answers nothing, and the files
// are settled all the same.
void CloseProcedure::settle() {
  settle_ = StorageSettle::start(view_, localStorage_, kClosePageScript, kSettleLimits,
                                 [this](common::Result<StorageSettled>) {
                                   settle_.reset();
                                   // Calls the host still carries out (a file being written for
                                   // a page that has gone) finish before the end.
                                   waitForPendingCalls(kPendingPollAttempts, [this] { finish(); });
                                 });
}

void CloseProcedure::waitForPendingCalls(int attemptsLeft, std::function<void()> then) {
  if (bridge_->pendingCalls() == 0 || attemptsLeft <= 0) {
    then();
    return;
  }
  struct Poll {
    CloseProcedure* procedure;
    int attemptsLeft;
    std::function<void()> then;
  };
  pendingPoll_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPendingPollMs,
      [](gpointer data) -> gboolean {
        auto* poll = static_cast<Poll*>(data);
        poll->procedure->pendingPoll_ = 0;
        poll->procedure->waitForPendingCalls(poll->attemptsLeft - 1, std::move(poll->then));
        return G_SOURCE_REMOVE;
      },
      new Poll{this, attemptsLeft, std::move(then)},
      [](gpointer data) { delete static_cast<Poll*>(data); });
}

void CloseProcedure::finish() {
  if (done_) return;
  done_ = true;
  if (settle_) settle_->cancel();
  settle_.reset();
  if (deadline_) g_source_remove(deadline_);
  deadline_ = 0;
  if (pendingPoll_) g_source_remove(pendingPoll_);
  pendingPoll_ = 0;
  if (finished_) finished_();
}

}  // namespace shell
