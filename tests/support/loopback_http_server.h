// A small HTTP/1.1 server on 127.0.0.1 (a free port chosen by the system) for tests and
// benchmarks of HTTP clients. It serves registered content with HEAD and byte ranges, echoes
// POST bodies at "/echo", answers any status at "/status/<code>", redirects at
// "/redirect?to=<url>", holds "/hold" answers back until release(), keeps connections alive
// and records every request. Started and stopped
// with the object; its methods are safe to call from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace torvi::testing {

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The value of the first header `name` (lower case), or "" when absent; `found` tells which.
    std::string header(const std::string& name, bool* found = nullptr) const;
  };

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;

  void serve_bytes(const std::string& path, std::string content);
  // The file is read with sendfile on every request (it may be large).
  void serve_file(const std::string& path, const std::filesystem::path& file);

  std::vector<Request> requests() const;
  // Waits until at least `count` requests have arrived; false after `seconds`.
  bool wait_for_requests(std::size_t count, int seconds = 20) const;
  // Lets every held "/hold" request (and later ones) be answered.
  void release();
  std::size_t connections() const { return connections_.load(); }

 private:
  struct Content {
    std::string bytes;
    std::filesystem::path file;
    bool from_file = false;
  };
  void accept_loop();
  void serve_connection(int fd);
  bool answer(int fd, const Request& request);
  bool send_content(int fd, const Request& request, const Content& content);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool released_ = false;
  std::map<std::string, std::shared_ptr<const Content>> content_;
  std::vector<Request> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace torvi::testing
