#include "framework/system/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "framework/system/error_text.h"

extern char** environ;

namespace framework::system {
namespace {

// Runs in the forked grandchild: only async-signal-safe calls from here to execve. The program
// starts with default signal dispositions and an empty mask, not with what the launcher's
// libraries set up for themselves.
[[noreturn]] void exec_program(const char* path, char* const argv[], int report_fd) {
  setsid();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    sigaction(signal_number, &default_action, nullptr);
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);
  execve(path, argv, environ);
  int error = errno;
  ssize_t written = write(report_fd, &error, sizeof error);
  (void)written;
  _exit(127);
}

}  // namespace

std::expected<void, std::string> spawn_detached(const std::string& path) { return spawn_detached(path, {}); }

std::expected<void, std::string> spawn_detached(const std::string& path, const std::vector<std::string>& arguments) {
  // execve reads texts only up to their first NUL and would start another program, or pass
  // other arguments.
  if (path.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
  for (const auto& argument : arguments) {
    if (argument.find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
  }
  if (path.empty() || path.back() == '/') return std::unexpected("program path has no file name");

  // Double fork: the intermediate child starts the program and exits at once, so the program is
  // re-parented to init and never becomes the launcher's zombie. A close-on-exec pipe tells the
  // launcher whether the exec succeeded (end of file) or failed (the errno).
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());

  pid_t intermediate = fork();
  if (intermediate < 0) {
    int error = errno;
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return std::unexpected(os_error_text(error));
  }
  if (intermediate == 0) {
    close(pipe_fds[0]);
    pid_t program = fork();
    if (program == 0) exec_program(path.c_str(), argv.data(), pipe_fds[1]);
    if (program < 0) {
      int error = errno;
      ssize_t written = write(pipe_fds[1], &error, sizeof error);
      (void)written;
    }
    _exit(0);
  }

  close(pipe_fds[1]);
  while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(pipe_fds[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(pipe_fds[0]);
  if (got == static_cast<ssize_t>(sizeof error)) return std::unexpected(os_error_text(error));
  return {};
}

}  // namespace framework::system
