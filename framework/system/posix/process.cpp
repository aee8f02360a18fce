#include "framework/system/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "framework/system/error_text.h"

extern char** environ;

namespace framework::system {

std::expected<void, std::string> spawn_detached(const std::string& path) {
  if (path.empty() || path.back() == '/') return std::unexpected("program path has no file name");

  // Double fork: the intermediate child spawns the program and exits at once, so the program
  // is re-parented to init and the launcher has only a short-lived child to reap. The spawn
  // result travels back through a pipe so the caller still learns why a start failed.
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
    setsid();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t program;
    int result = posix_spawn(&program, path.c_str(), nullptr, nullptr, argv, environ);
    ssize_t written = write(pipe_fds[1], &result, sizeof result);
    (void)written;
    _exit(0);
  }

  close(pipe_fds[1]);
  int result = 0;
  ssize_t got;
  do {
    got = read(pipe_fds[0], &result, sizeof result);
  } while (got < 0 && errno == EINTR);
  close(pipe_fds[0]);
  while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof result)) return std::unexpected(os_error_text(ECHILD));
  if (result != 0) return std::unexpected(os_error_text(result));
  return {};
}

}  // namespace framework::system
