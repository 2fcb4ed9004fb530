// Runs tasks one at a time, in the order they were posted, away from the UI thread. The
// file-system service runs its disk work here so that a slow disk never stalls the window, and two
// calls on the same file from the page still happen in the order the page made them.
//
// Each task has a time bound. A task still running when its bound passes (a read stuck on a
// stalled network mount, where no call returns until the kernel gives up) is given up: its
// give-up handler answers for it, and the next task starts at once on a thread of its own while
// the stuck one is left to return whenever it can.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace shell {

// What a running task can ask of the worker: whether it has been given up. A task checks it
// right before a step that must not happen once its caller was told that the task failed, such
// as renaming a written file over its target (a newer write of the same file may follow).
class TaskTicket {
 public:
  bool givenUp() const { return givenUp_.load(); }
  // Done by the worker when the task's bound passes; tasks see their ticket as const.
  void giveUp() { givenUp_.store(true); }

 private:
  std::atomic<bool> givenUp_{false};
};

class SerialWorker {
 public:
  using Task = std::function<void(const TaskTicket&)>;

  explicit SerialWorker(std::chrono::milliseconds taskBound);
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  // Tasks still queued are dropped and a task still running is left to itself: call finish()
  // first to let them end.
  ~SerialWorker();

  // Queues the task. `onGiveUp` runs (on the worker's thread) when the task's bound passes
  // before it has ended; the task may still end later.
  void post(Task task, std::function<void()> onGiveUp);

  // Waits until every posted task has ended or been given up, at most `bound`. Answers how many
  // were unfinished then (0: all done).
  std::size_t finish(std::chrono::milliseconds bound);

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread dispatcher_;
};

}  // namespace shell
