#pragma once
// The asynchronous task runtime: a fixed pool of worker threads for the commands that do
// input, output or network work.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lib {

class TaskPool {
 public:
  explicit TaskPool(unsigned threads = 0);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  /// Queues a task; it runs on one of the workers. Tasks queued after shutdown are dropped.
  void spawn(std::function<void()> task);

  /// Drops the queued tasks and waits for the running ones to end.
  void stop();

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::jthread> workers_;
};

}  // namespace lib
