#include "shell/services/serial_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

namespace shell {

namespace {

struct Job {
  SerialWorker::Task task;
  std::function<void()> onGiveUp;
};

// One task on its own thread, shared with that thread, which may outlive the worker.
struct Run {
  SerialWorker::Task task;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  TaskTicket ticket;

  void execute() {
    task(ticket);
    task = nullptr;  // what it holds goes now, not with the last owner
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  }
};

}  // namespace

// Shared with the dispatching thread, which is left running when the worker goes while a task
// is stuck.
struct SerialWorker::State {
  explicit State(std::chrono::milliseconds bound) : taskBound(bound) {}

  const std::chrono::milliseconds taskBound;
  std::mutex mutex;
  std::condition_variable wake;  // a task was posted, or the worker is going
  std::condition_variable idle;  // the last task has ended or was given up
  std::deque<Job> queue;
  bool busy = false;  // a task taken from the queue has not ended yet
  bool stopping = false;
};

namespace {

// Runs the job on a thread of its own and waits for it, at most the bound.
void runBounded(Job job, std::chrono::milliseconds bound) {
  auto run = std::make_shared<Run>();
  run->task = std::move(job.task);
  try {
    std::thread([run] { run->execute(); }).detach();
  } catch (const std::system_error&) {
    run->execute();  // no thread to be had: run it here, without a bound, rather than not at all
    return;
  }
  std::unique_lock lock(run->mutex);
  if (run->ended.wait_for(lock, bound, [&] { return run->done; })) return;
  run->ticket.giveUp();
  lock.unlock();
  if (job.onGiveUp) job.onGiveUp();
}

void dispatch(const std::shared_ptr<SerialWorker::State>& state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->queue.empty()) return;  // stopping, and nothing left to do
    Job job = std::move(state->queue.front());
    state->queue.pop_front();
    state->busy = true;
    lock.unlock();
    runBounded(std::move(job), state->taskBound);
    lock.lock();
    state->busy = false;
    if (state->queue.empty()) state->idle.notify_all();
  }
}

}  // namespace

SerialWorker::SerialWorker(std::chrono::milliseconds taskBound)
    : state_(std::make_shared<State>(taskBound)) {}

SerialWorker::~SerialWorker() {
  bool settled = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->queue.clear();
    settled = !state_->busy;
  }
  state_->wake.notify_all();
  if (!dispatcher_.joinable()) return;
  if (settled) {
    dispatcher_.join();
  } else {
    dispatcher_.detach();  // it ends once the stuck task returns or is given up
  }
}

void SerialWorker::post(Task task, std::function<void()> onGiveUp) {
  {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(Job{std::move(task), std::move(onGiveUp)});
    if (!dispatcher_.joinable()) dispatcher_ = std::thread([state = state_] { dispatch(state); });
  }
  state_->wake.notify_one();
}

std::size_t SerialWorker::finish(std::chrono::milliseconds bound) {
  std::unique_lock lock(state_->mutex);
  state_->idle.wait_for(lock, bound, [&] { return state_->queue.empty() && !state_->busy; });
  return state_->queue.size() + (state_->busy ? 1 : 0);
}

}  // namespace shell
