/*
 * Runs queued jobs on a fixed set of threads. submit() appends a job and wakes one worker; work()
 * takes the oldest, runs it with the mutex released and then marks it done. One mutex guards the
 * queue, the stop flag and each job's done flag. Stopping sets the flag under that mutex, wakes
 * the workers and joins them.
 */
#include "engines/worker_pool.h"

#include <sched.h>

#include <algorithm>

namespace engines {

int resolve_threads(int threads) {
  if (threads != 0) return threads;
  // The processors this process may run on (taskset, cgroup cpusets), not the machine's.
  unsigned usable = 0;
  cpu_set_t set;
  // A failed call leaves usable at 0 and falls through to hardware_concurrency, which may itself
  // return 0; the clamp then gives 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) usable = static_cast<unsigned>(CPU_COUNT(&set));
  if (usable == 0) usable = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(usable, 1u, static_cast<unsigned>(MAX_THREADS)));
}

WorkerPool::WorkerPool(int threads) {
  try {
    workers_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i) {
      if (before_worker_start) before_worker_start(i);
      workers_.emplace_back([this] { work(); });
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    // The destructor does not run when the constructor throws, and destroying a joinable
    // std::thread ends the process, so the started workers are joined here.
    for (std::thread& t : workers_) t.join();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::submit(const std::shared_ptr<Job>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
  }
  queued_.notify_one();
}

void WorkerPool::wait(const Job& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  // done is read under the mutex that work() holds when setting it, which also makes the job's
  // results visible to the caller.
  if (job.done) return;
  ++waiters_;
  awaited_ = &job;
  finished_.wait(lock, [&] { return job.done; });
  --waiters_;
}

void WorkerPool::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // Tested before the queue, so a stopping worker leaves queued jobs unrun.
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job->run();  // catches what it throws itself
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = true;
      // A waiter is woken by its own job alone: the others would only wake it to sleep again.
      wake = waiters_ > 1 || (waiters_ == 1 && awaited_ == job.get());
    }
    if (wake) finished_.notify_all();
  }
}

}  // namespace engines
