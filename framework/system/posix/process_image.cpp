/*
 * Reads /proc/self/exe and /proc/self/cmdline once, during static initialisation, into one
 * function-local static. Both accessors return references into that same object, so later renames
 * of the executable do not change what they report.
 */
#include "framework/system/process_image.h"

#include <fstream>
#include <iterator>

namespace framework::system {
namespace {

struct ProcessImage {
  std::filesystem::path executable;
  std::vector<std::string> arguments;
};

ProcessImage read_process_image() {
  ProcessImage image;
  std::error_code error;
  image.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // A failed read leaves an empty path rather than an error.
  if (error) image.executable.clear();
  // NUL-separated argv; the first entry is the program name.
  std::ifstream stream("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // Parsing starts at the first NUL, which skips argv[0]; each round takes the text up to the next
  // NUL. "prog\0-v\0\0" yields "-v" and "".
  std::size_t start = all.find('\0');
  while (start != std::string::npos && start + 1 < all.size()) {
    std::size_t end = all.find('\0', start + 1);
    image.arguments.push_back(all.substr(start + 1, end - start - 1));
    start = end;
  }
  return image;
}

const ProcessImage& image() {
  // A function-local static is initialised once, even when first calls run concurrently.
  static const ProcessImage value = read_process_image();
  return value;
}

// Taken during static initialisation, before anything can replace the file.
[[maybe_unused]] const ProcessImage& k_taken_at_start = image();

}  // namespace

const std::filesystem::path& executable_path() { return image().executable; }

const std::vector<std::string>& start_arguments() { return image().arguments; }

}  // namespace framework::system
