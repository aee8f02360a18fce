/*
 * An in-process HTTP/1.1 test server. The constructor binds a loopback socket on a port the kernel
 * picks and starts an acceptor thread, which starts one thread per connection. Each connection
 * thread reads a request head up to the blank line, then reads a Content-Length body and records
 * the Request under mutex_. It then calls answer(), which sends fixed routes itself and passes
 * registered Content to send_content for whole or single-range replies. mutex_ guards the content
 * map, the recorded requests, the open sockets and the threads, and changed_ wakes both request
 * waiters and held "/hold" answers.
 */
#include "tests/support/loopback_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace torvi::testing {
namespace {

// Goes through unsigned char so that bytes above 127 never reach tolower as negative values, e.g.
// "Content-Length" becomes "content-length" for header lookups.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Strips leading spaces and tabs, and trailing spaces, tabs and CR. An all-blank text gives "",
// e.g. " 12\r" gives "12".
std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  auto end = text.find_last_not_of(" \t\r");
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a vanished peer into an
// error return instead of SIGPIPE, EINTR is retried, and any other error gives false.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool send_text(int fd, const std::string& text) { return send_all(fd, text.data(), text.size()); }

// Only the codes this file sends get a reason phrase; any other code gets "Status".
std::string status_line(int status) {
  const char* reason = status == 200 ? "OK" : status == 206 ? "Partial Content" : status == 302 ? "Found"
                     : status == 404 ? "Not Found" : status == 416 ? "Range Not Satisfiable" : "Status";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

// A single "bytes=a-b", "bytes=a-" or "bytes=-n" range over `length` bytes: [first, last], or
// nothing when it cannot be satisfied or parsed.
bool parse_range(const std::string& header, std::uint64_t length, std::uint64_t& first, std::uint64_t& last) {
  // A list of ranges (any comma) fails, which send_content answers with 416.
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return false;
  std::string bounds = header.substr(6);
  auto dash = bounds.find('-');
  if (dash == std::string::npos) return false;
  std::string a = bounds.substr(0, dash), b = bounds.substr(dash + 1);
  // Suffix form, e.g. "bytes=-500" over 3000 bytes gives [2500, 2999]; a suffix at least as long
  // as the content covers it from 0.
  if (a.empty()) {
    if (b.empty()) return false;
    std::uint64_t suffix = std::strtoull(b.c_str(), nullptr, 10);
    if (suffix == 0 || length == 0) return false;
    first = suffix >= length ? 0 : length - suffix;
    last = length - 1;
    return true;
  }
  // strtoull stops at the first non-digit, so a malformed start reads as 0.
  first = std::strtoull(a.c_str(), nullptr, 10);
  // The end is clamped to the last byte, e.g. "bytes=100-9999" over 3000 bytes ends at 2999.
  last = b.empty() ? length - 1 : std::min<std::uint64_t>(std::strtoull(b.c_str(), nullptr, 10), length - 1);
  // Fails when the start is at or past the end of the content, or after the clamped end. For empty
  // content, first < 0 never holds, so every range fails.
  return first < length && first <= last;
}

}  // namespace

// Exact, case-sensitive match against the lower-cased stored names, so callers pass lower-case
// names. With duplicate headers the first one wins.
std::string LoopbackHttpServer::Request::header(const std::string& name, bool* found) const {
  for (const auto& [key, value] : headers) {
    if (key == name) {
      if (found) *found = true;
      return value;
    }
  }
  if (found) *found = false;
  return "";
}

LoopbackHttpServer::LoopbackHttpServer() {
  // SOCK_CLOEXEC keeps the listening socket out of programs that tests exec.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 64) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("bind/listen on 127.0.0.1 failed");
  }
  socklen_t size = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // port_ is set before the acceptor thread starts, so port() and url() are valid once the
  // constructor returns.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// Order matters. stopping_ is set under mutex_ so a "/hold" waiter checks it under the same lock.
// Shutting down the listener makes accept4 fail so accept_loop returns, and the listener is closed
// only after the join. Connection sockets are only shut down, so each serve_connection sees recv
// return and closes its own fd.
LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    // threads_ can be taken here because the joined acceptor adds no more threads.
    threads = std::move(threads_);
  }
  for (auto& thread : threads) thread.join();
}

std::string LoopbackHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::serve_bytes(const std::string& path, std::string content) {
  auto entry = std::make_shared<Content>();
  entry->bytes = std::move(content);
  std::lock_guard lock(mutex_);
  content_[path] = entry;
}

void LoopbackHttpServer::serve_file(const std::string& path, const std::filesystem::path& file) {
  auto entry = std::make_shared<Content>();
  entry->file = file;
  entry->from_file = true;
  std::lock_guard lock(mutex_);
  content_[path] = entry;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Returns at once if enough requests are already recorded; otherwise each notify from
// serve_connection rechecks the count.
bool LoopbackHttpServer::wait_for_requests(std::size_t count, int seconds) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return requests_.size() >= count; });
}

// released_ stays true, so later "/hold" requests are answered without waiting.
void LoopbackHttpServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

void LoopbackHttpServer::accept_loop() {
  // stopping_ is checked again under mutex_ below, so no thread is added after the destructor has
  // taken threads_.
  while (!stopping_) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Counts every accepted socket, so keep-alive reuse shows as fewer connections than requests.
    ++connections_;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve_connection(fd); });
  }
}

void LoopbackHttpServer::serve_connection(int fd) {
  // buffer keeps bytes read past one request, such as a pipelined next request, for the next loop.
  std::string buffer;
  char chunk[65536];
  bool open = true;
  while (open && !stopping_) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    if (!open) break;
    Request request;
    std::string head = buffer.substr(0, end);
    // Drops the head and its blank line, leaving any body bytes at the front of buffer.
    buffer.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    auto first = request_line.find(' ');
    auto second = request_line.find(' ', first + 1);
    request.method = request_line.substr(0, first);
    request.target = request_line.substr(first + 1, second - first - 1);
    // Header lines start after the request line's CRLF; a head with no CRLF has no headers.
    std::size_t position = line_end == std::string::npos ? head.size() : line_end + 2;
    while (position < head.size()) {
      std::size_t next = head.find("\r\n", position);
      if (next == std::string::npos) next = head.size();
      std::string line = head.substr(position, next - position);
      auto colon = line.find(':');
      // Names are trimmed and lower-cased and values trimmed; a line with no colon is skipped.
      if (colon != std::string::npos) request.headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
      position = next + 2;
    }
    // A missing header gives "", which strtoull reads as 0: no body.
    std::size_t length = std::strtoull(request.header("content-length").c_str(), nullptr, 10);
    while (buffer.size() < length) {
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(got));
    }
    if (!open) break;
    request.body = buffer.substr(0, length);
    buffer.erase(0, length);
    {
      std::lock_guard lock(mutex_);
      // Recorded before answering, so wait_for_requests sees a "/hold" request while it is still
      // held.
      requests_.push_back(request);
    }
    changed_.notify_all();
    // The connection stays open unless sending failed or the client sent "Connection: close".
    open = answer(fd, request) && lower(request.header("connection")) != "close";
  }
  std::lock_guard lock(mutex_);
  // The fd leaves open_fds_ under the lock before it is closed, so the destructor never shuts down
  // a reused fd number.
  std::erase(open_fds_, fd);
  ::close(fd);
}

bool LoopbackHttpServer::answer(int fd, const Request& request) {
  // Routing ignores the query, e.g. "/redirect?to=/x" routes as "/redirect".
  std::string path = request.target.substr(0, request.target.find('?'));
  if (path == "/echo") {
    std::string head = status_line(200) + "Content-Type: application/octet-stream\r\nX-Echo-Method: " +
                       request.method + "\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n\r\n";
    // HEAD gets the body's Content-Length without the body.
    return send_text(fd, head) && (request.method == "HEAD" || send_text(fd, request.body));
  }
  if (path == "/hold") {
    std::unique_lock lock(mutex_);
    // stopping_ also ends the wait, so the destructor is not blocked by a held request.
    changed_.wait(lock, [this] { return released_ || stopping_.load(); });
    lock.unlock();
    return send_text(fd, status_line(200) + "Content-Length: 4\r\n\r\nheld");
  }
  if (path.rfind("/status/", 0) == 0) {
    // atoi reads the digits after "/status/", e.g. "/status/503" answers 503.
    int status = std::atoi(path.c_str() + 8);
    return send_text(fd, "HTTP/1.1 " + std::to_string(status) + " Custom\r\nContent-Length: 0\r\n\r\n");
  }
  if (path == "/redirect") {
    auto to = request.target.find("?to=");
    // Everything after "?to=" is sent as the Location, undecoded; with no "?to=" the Location is
    // "/".
    std::string location = to == std::string::npos ? "/" : request.target.substr(to + 4);
    return send_text(fd, status_line(302) + "Location: " + location + "\r\nContent-Length: 0\r\n\r\n");
  }
  // Holding the shared_ptr keeps the entry alive even if the path is registered again during the
  // send.
  std::shared_ptr<const Content> content;
  {
    std::lock_guard lock(mutex_);
    auto found = content_.find(path);
    if (found != content_.end()) content = found->second;
  }
  // Unknown paths and methods other than GET or HEAD both get 404.
  if (!content || (request.method != "GET" && request.method != "HEAD")) {
    return send_text(fd, status_line(404) + "Content-Length: 0\r\n\r\n");
  }
  return send_content(fd, request, *content);
}

bool LoopbackHttpServer::send_content(int fd, const Request& request, const Content& content) {
  int file = -1;
  std::uint64_t length = content.bytes.size();
  // A file is opened and measured on every request, so its current size is used; if it cannot be
  // opened or stat'ed, the reply is 404.
  if (content.from_file) {
    file = ::open(content.file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (file < 0 || ::fstat(file, &info) != 0) {
      if (file >= 0) ::close(file);
      return send_text(fd, status_line(404) + "Content-Length: 0\r\n\r\n");
    }
    length = static_cast<std::uint64_t>(info.st_size);
  }
  // Without a Range header the whole content is sent. For empty content, last stays 0, but size
  // below becomes 0.
  std::uint64_t first = 0, last = length == 0 ? 0 : length - 1;
  int status = 200;
  bool has_range = false;
  std::string range = request.header("range", &has_range);
  std::string extra;
  if (has_range) {
    if (!parse_range(range, length, first, last)) {
      if (file >= 0) ::close(file);
      return send_text(fd, status_line(416) + "Content-Range: bytes */" + std::to_string(length) +
                               "\r\nContent-Length: 0\r\n\r\n");
    }
    status = 206;
    extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
            std::to_string(length) + "\r\n";
  }
  // E.g. bytes=1048576-2097151 gives size 1048576.
  std::uint64_t size = length == 0 ? 0 : last - first + 1;
  std::string head = status_line(status) + "Content-Type: application/octet-stream\r\nAccept-Ranges: bytes\r\n" +
                     extra + "Content-Length: " + std::to_string(size) + "\r\n\r\n";
  bool ok = send_text(fd, head);
  // HEAD, and empty content, get the head only.
  if (ok && request.method == "GET" && size > 0) {
    if (file >= 0) {
      off_t offset = static_cast<off_t>(first);
      std::uint64_t left = size;
      while (ok && left > 0) {
        // sendfile advances offset itself, and chunks are capped at 1 GiB. A return of 0, as when
        // the file has shrunk, ends the loop with failure.
        ssize_t sent = ::sendfile(fd, file, &offset, static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30)));
        if (sent < 0 && errno == EINTR) continue;
        ok = sent > 0;
        if (ok) left -= static_cast<std::uint64_t>(sent);
      }
    } else {
      ok = send_all(fd, content.bytes.data() + first, static_cast<std::size_t>(size));
    }
  }
  if (file >= 0) ::close(file);
  return ok;
}

}  // namespace torvi::testing
