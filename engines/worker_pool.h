// Worker threads for the coders' threads setting: jobs run in the order given, each on some
// worker, and whoever gave a job waits for it alone.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ostrel/common.h"

namespace engines {

// The most worker threads a coder starts.
inline constexpr int MAX_THREADS = OSTREL_MAX_THREADS;

// threads as the settings give it: 0 for one per processor the process may run on (its
// affinity; at most MAX_THREADS).
int resolve_threads(int threads);

// Tests only: when set, called with each worker's index before it starts, so that a throw
// stands for a thread the system refuses.
inline void (*before_worker_start)(int index) = nullptr;

class WorkerPool {
 public:
  // A job given to the pool; done once `run` has returned.
  struct Job {
    std::function<void()> run;
    bool done = false;
  };

  // Starts `threads` workers (std::system_error or std::bad_alloc when that fails, with every
  // worker started before it stopped again).
  explicit WorkerPool(int threads);
  // Waits for the job each worker is running; jobs not started are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a job (std::bad_alloc leaves the queue as it was).
  void submit(const std::shared_ptr<Job>& job);
  // Returns once the job has run.
  void wait(const Job& job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable queued_;    // a job was queued, or the pool is stopping
  std::condition_variable finished_;  // a job waited for is done
  const Job* awaited_ = nullptr;      // the job waited for, when one thread waits
  int waiters_ = 0;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace engines
