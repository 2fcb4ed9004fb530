// The worker that runs the file-system service's calls: one at a time in order, a bound on each,
// and an end that waits for what is queued.
#include "shell/services/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {
namespace {

using namespace std::chrono_literals;

// A gate a task waits at until the test opens it (a call stuck in the kernel, as far as the
// worker can tell).
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// What the tasks saw, in the order they saw it.
class Record {
 public:
  void add(int value) {
    std::lock_guard lock(mutex_);
    values_.push_back(value);
    changed_.notify_all();
  }
  bool waitForCount(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return values_.size() >= count; });
  }
  std::vector<int> values() {
    std::lock_guard lock(mutex_);
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
};

TEST(SerialWorker, RunsTasksOneAtATimeInTheOrderPosted) {
  SerialWorker worker(10s);
  Record record;
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  constexpr int kTasks = 100;
  for (int i = 0; i < kTasks; ++i) {
    worker.post(
        [&, i](const TaskTicket&) {
          if (running.fetch_add(1) != 0) overlapped = true;
          record.add(i);
          running.fetch_sub(1);
        },
        [&] { record.add(-1); });
  }
  EXPECT_EQ(worker.finish(10s), 0u);
  std::vector<int> expected(kTasks);
  for (int i = 0; i < kTasks; ++i) expected[i] = i;
  EXPECT_EQ(record.values(), expected);
  EXPECT_FALSE(overlapped);
}

// A task that outlives its bound is answered for by its give-up handler, and the tasks after it
// run without waiting for it; when it returns at last, its ticket tells it that it was given up.
// What a stuck task uses is shared with it: it may return after the test has ended.
TEST(SerialWorker, AStuckTaskIsGivenUpAndTheNextOnesGoOn) {
  SerialWorker worker(100ms);
  auto record = std::make_shared<Record>();
  auto stuck = std::make_shared<Gate>();
  auto sawGivenUp = std::make_shared<Record>();
  worker.post(
      [stuck, sawGivenUp](const TaskTicket& ticket) {
        stuck->wait();
        sawGivenUp->add(ticket.givenUp() ? 1 : 0);
      },
      [record] { record->add(-1); });
  for (int i = 1; i <= 3; ++i) {
    worker.post([record, i](const TaskTicket& ticket) { record->add(ticket.givenUp() ? 100 : i); },
                [record] { record->add(-100); });
  }
  ASSERT_TRUE(record->waitForCount(4));
  EXPECT_EQ(record->values(), (std::vector<int>{-1, 1, 2, 3}));
  EXPECT_EQ(worker.finish(1s), 0u);

  stuck->open();
  ASSERT_TRUE(sawGivenUp->waitForCount(1));
  EXPECT_EQ(sawGivenUp->values(), std::vector<int>{1});
}

TEST(SerialWorker, FinishCountsWhatIsStillUnfinishedWhenItsBoundPasses) {
  auto stuck = std::make_shared<Gate>();
  auto record = std::make_shared<Record>();
  {
    SerialWorker worker(10s);
    worker.post([stuck](const TaskTicket&) { stuck->wait(); }, [record] { record->add(-1); });
    worker.post([record](const TaskTicket&) { record->add(2); }, [record] { record->add(-2); });
    EXPECT_EQ(worker.finish(50ms), 2u);  // the one waiting at the gate and the one behind it
    // Going away with a task stuck does not wait for it, and drops the one queued behind it.
  }
  stuck->open();
  EXPECT_TRUE(record->values().empty());
}

TEST(SerialWorker, FinishWaitsForQueuedTasks) {
  Record record;
  SerialWorker worker(10s);
  for (int i = 0; i < 5; ++i) {
    worker.post(
        [&, i](const TaskTicket&) {
          std::this_thread::sleep_for(20ms);
          record.add(i);
        },
        {});
  }
  EXPECT_EQ(worker.finish(10s), 0u);
  EXPECT_EQ(record.values(), (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace shell
