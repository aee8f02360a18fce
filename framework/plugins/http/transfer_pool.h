// A small fixed set of worker threads that run HTTP exchanges, each worker with its own libcurl
// session and all of them sharing one connection cache. Jobs run in submission order as workers
// become free. submit() is safe to call from any thread; destruction stops the running
// exchanges (they see `stopping()`) and joins the workers, dropping jobs not yet started.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/plugins/http/curl_transfer.h"

namespace framework::plugins::http {

class TransferPool {
 public:
  using Job = std::function<void(CurlSession& session, const std::atomic<bool>& stopping)>;

  explicit TransferPool(std::size_t workers);
  ~TransferPool();
  TransferPool(const TransferPool&) = delete;
  TransferPool& operator=(const TransferPool&) = delete;

  void submit(Job job);

 private:
  void run();

  CurlShare share_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
};

}  // namespace framework::plugins::http
