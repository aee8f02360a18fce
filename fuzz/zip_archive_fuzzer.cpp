// Reads fuzzed bytes as a ZIP archive and extracts it into a fresh folder: whatever the archive
// says, nothing may appear beside that folder, and what appears inside is plain folders and
// regular files with no set-id, sticky or group/other write bits beyond the umask.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/archive/archive_commands.h"

namespace {

namespace fs = std::filesystem;

struct Workspace {
  fs::path root;
  fs::path archive;
  fs::path destination;
};

// One folder per process, in memory where the system offers it: every run writes the archive and
// extracts it.
const Workspace& workspace() {
  static const Workspace instance = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "zip-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    const fs::path root = pattern;
    // Deep enough that a climb out of the destination still lands inside the checked tree.
    const fs::path destination = root / "a/b/c/d/e/f/g/out";
    fs::create_directories(destination.parent_path());
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(workspace().root, ignored);
    });
    return Workspace{root, root / "archive.zip", destination};
  }();
  return instance;
}

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
  std::fprintf(stderr, "extraction escaped its rules: %s: %s\n", what.c_str(), path.c_str());
  std::abort();
}

// Outside the destination, the tree holds only what the harness made: the archive and the
// folders leading to the destination.
void check_outside(const Workspace& space) {
  for (auto it = fs::recursive_directory_iterator(space.root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    if (path == space.destination) {
      it.disable_recursion_pending();
      continue;
    }
    const bool on_the_way = it->is_directory() && !it->is_symlink() &&
                            std::mismatch(path.begin(), path.end(), space.destination.begin(), space.destination.end()).first == path.end();
    if (path != space.archive && !on_the_way) fail("outside the destination", path);
  }
}

void check_tree(const fs::path& destination, mode_t umask_bits) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(destination, error))) return;
  for (auto it = fs::recursive_directory_iterator(destination, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) fail("unreadable entry", it->path());
    if (S_ISDIR(info.st_mode)) continue;
    if (!S_ISREG(info.st_mode)) fail("not a regular file", it->path());
    if ((info.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0) fail("set-id or sticky bit", it->path());
    if ((info.st_mode & S_IWUSR) == 0) fail("owner cannot write", it->path());
    if ((info.st_mode & 0777 & umask_bits) != 0) fail("bits the umask removes", it->path());
  }
  if (error) fail("walk failed: " + error.message(), destination);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& space = workspace();
  {
    std::ofstream out(space.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)launcher::unzip_file(space.archive.string(), space.destination.string());

  const mode_t umask_bits = ::umask(0);
  ::umask(umask_bits);
  check_outside(space);
  check_tree(space.destination, umask_bits);
  std::error_code error;
  fs::remove_all(space.destination, error);
  return 0;
}
