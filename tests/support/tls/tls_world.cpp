#include "tests/support/tls/tls_world.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace torvi::testing {

namespace {

using nlohmann::json;

// Python and the openssl runs start slowly on a loaded machine; this only bounds a hang.
constexpr int k_ready_timeout_ms = 180'000;
constexpr int k_stop_timeout_ms = 30'000;

std::expected<std::filesystem::path, std::string> make_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvi-tls-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected("cannot make a temporary folder");
  return std::filesystem::path(pattern);
}

// Reads the child's standard output until its "ready" line; false on exit or timeout.
bool wait_ready(int fd, std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_ready_timeout_ms);
  while (seen.find("ready\n") == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[256];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// A value as the shell reads it, for the forms Python's shlex.quote writes: bare characters and
// single-quoted runs, with a quote itself written as "'".
std::expected<std::string, std::string> unquote(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size();) {
    char quote = text[i];
    if (quote != '\'' && quote != '"') {
      value += text[i++];
      continue;
    }
    std::size_t end = text.find(quote, i + 1);
    if (end == std::string_view::npos) return std::unexpected("unterminated quote in " + std::string(text));
    value += text.substr(i + 1, end - i - 1);
    i = end + 1;
  }
  return value;
}

std::vector<json> read_records(const std::filesystem::path& path) {
  std::vector<json> records;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // A line that is no JSON stays in as a discarded value, so a test comparing records fails.
    if (!line.empty()) records.push_back(json::parse(line, nullptr, false));
  }
  return records;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  // No glibc wrapper that C++ can link on this system; the system call itself is plain.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  pollfd exited{pidfd, POLLIN, 0};
  if (pidfd < 0 || ::poll(&exited, 1, k_stop_timeout_ms) <= 0) ::kill(pid, SIGKILL);
  if (pidfd >= 0) ::close(pidfd);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

std::expected<std::unique_ptr<TlsWorld>, std::string> TlsWorld::start(const std::string& handler,
                                                                       const std::vector<std::string>& hosts,
                                                                       const std::vector<std::string>& args) {
  auto folder = make_folder();
  if (!folder) return std::unexpected(folder.error());
  const std::filesystem::path here = TORVI_TLS_SUPPORT_DIR;
  std::string joined;
  for (const auto& host : hosts) joined += (joined.empty() ? "" : ",") + host;
  std::vector<std::string> argv_text = {TORVI_PYTHON, (here / "serve.py").string(),
                                        "--handler", (here / handler).string(),  // an absolute handler stays as it is
                                        "--hosts", joined, "--out", folder->string()};
  for (const auto& arg : args) {
    argv_text.push_back("--handler-arg");
    argv_text.push_back(arg);
  }
  std::vector<char*> argv;
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected("cannot make a pipe");
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls here. The world ends with the test process, even a crashed one.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return std::unexpected("cannot start " + argv_text[0]);
  }
  std::string seen;
  const bool ready = wait_ready(out[0], seen);
  ::close(out[0]);
  std::unique_ptr<TlsWorld> world(new TlsWorld(pid, *folder));
  if (!ready) return std::unexpected("serve.py did not get ready (it printed \"" + seen + "\")");
  if (auto applied = world->apply_env(); !applied) return std::unexpected(applied.error());
  return world;
}

std::expected<void, std::string> TlsWorld::apply_env() {
  std::ifstream in(folder_ / "env");
  if (!in) return std::unexpected("serve.py wrote no env file");
  constexpr std::string_view k_export = "export ";
  for (std::string line; std::getline(in, line);) {
    std::size_t equals = line.find('=');
    if (!line.starts_with(k_export) || equals == std::string::npos) return std::unexpected("unexpected env line: " + line);
    std::string name = line.substr(k_export.size(), equals - k_export.size());
    auto value = unquote(std::string_view(line).substr(equals + 1));
    if (!value) return std::unexpected(value.error());
    const char* old = std::getenv(name.c_str());
    saved_env_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    ::setenv(name.c_str(), value->c_str(), 1);
  }
  return {};
}

TlsWorld::~TlsWorld() {
  stop(pid_);
  for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<json> TlsWorld::requests() const { return read_records(folder_ / "requests.jsonl"); }

std::vector<json> TlsWorld::proxy_log() const { return read_records(folder_ / "proxy.jsonl"); }

}  // namespace torvi::testing
