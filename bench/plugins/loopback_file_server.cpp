// Serves one file at "/file" on 127.0.0.1 (GET with byte ranges, HEAD) until SIGINT or SIGTERM.
// Prints the chosen port on the first line of standard output.
#include <signal.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/loopback_http_server.h"

int main(int argc, char** argv) {
  if (argc != 2 || !std::filesystem::is_regular_file(argv[1])) {
    std::fprintf(stderr, "usage: loopback_file_server <file>\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before the server starts its threads, so only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  torvi::testing::LoopbackHttpServer server;
  server.serve_file("/file", argv[1]);
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
