// One background thread that runs tasks in the order they were posted. The file-system service
// runs its disk work here so that a slow disk never stalls the window, and two calls on the same
// file from the page still happen in the order the page made them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace shell {

class SerialWorker {
 public:
  SerialWorker() = default;
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  // Runs every task still queued, so no posted write is lost, then ends the thread.
  ~SerialWorker();

  // The thread starts with the first task.
  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace shell
