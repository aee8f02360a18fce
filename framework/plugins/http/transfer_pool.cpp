/*
 * Each worker builds its own CurlSession on the shared share_ and loops taking jobs from jobs_
 * under mutex_. The destructor sets stopping_, drops the queued jobs and joins every thread.
 */
#include "framework/plugins/http/transfer_pool.h"

namespace framework::plugins::http {

TransferPool::TransferPool(std::size_t workers) {
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { run(); });
}

TransferPool::~TransferPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TransferPool::submit(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TransferPool::run() {
  CurlSession session(share_);
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // stopping_ is checked before the queue, so no queued job starts once destruction begins.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // The job runs outside the lock so other workers can take jobs meanwhile. It gets stopping_ by
    // reference, so a running exchange sees destruction.
    job(session, stopping_);
  }
}

}  // namespace framework::plugins::http
