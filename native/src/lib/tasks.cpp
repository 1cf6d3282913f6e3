/*
 * Runs queued closures on a fixed set of threads: callers append under the mutex and signal, and a
 * worker sleeps until there is work or a stop request.
 */
#include "lib/tasks.h"

#include <algorithm>

namespace lib {

TaskPool::TaskPool(unsigned threads) {
  // An unknown core count is reported as 0 and becomes 2 workers; 16 cores give 8.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  for (unsigned i = 0; i < threads; ++i)
    workers_.emplace_back([this](std::stop_token stop) { work(stop); });
}

TaskPool::~TaskPool() { stop(); }

void TaskPool::stop() {
  for (auto& worker : workers_) worker.request_stop();
  ready_.notify_all();
  for (auto& worker : workers_)
    if (worker.joinable()) worker.join();
  std::lock_guard lock(mutex_);
  queue_.clear();
}

void TaskPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!workers_.empty() && workers_.front().get_stop_token().stop_requested()) return;
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::work(std::stop_token stop) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!ready_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so a task may itself call spawn.
    task();
  }
}

}  // namespace lib
