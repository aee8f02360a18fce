// A command-line driver for the archive commands, so whole-process timings and peak memory can
// be compared with other tools: `archive_tool hash FILE` prints the digest,
// `archive_tool unzip ZIP DEST` extracts. Exit code 0 on success, 1 with the error text on
// standard error otherwise, 2 on wrong usage.
#include <cstdio>
#include <string>

#include "src/archive/archive_commands.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "hash" && argc == 3) {
    auto digest = launcher::hash_zip_file(argv[2]);
    if (!digest) {
      std::fprintf(stderr, "%s\n", digest.error().c_str());
      return 1;
    }
    std::printf("%s\n", digest->c_str());
    return 0;
  }
  if (command == "unzip" && argc == 4) {
    auto done = launcher::unzip_file(argv[2], argv[3]);
    if (!done) {
      std::fprintf(stderr, "%s\n", done.error().c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: archive_tool hash FILE | archive_tool unzip ZIP DEST\n");
  return 2;
}
