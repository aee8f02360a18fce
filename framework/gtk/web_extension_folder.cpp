/*
 * Puts a module into a new private temporary folder and deletes both again when the owning
 * WebExtensionFolder goes. create makes the folder and writes the file with exclusive creation,
 * and undoes both on failure. A moved-from object, and one already removed, holds empty paths,
 * which mark that nothing is left to delete.
 */
#include "framework/gtk/web_extension_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "framework/system/error_text.h"

namespace framework::gtk {
namespace {

std::expected<std::filesystem::path, std::string> make_private_folder() {
  std::vector<std::string> bases;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* base = std::getenv(variable);
    // Only absolute values are used, and /tmp is always tried last.
    if (base != nullptr && base[0] == '/') bases.emplace_back(base);
  }
  bases.emplace_back("/tmp");
  for (const auto& base : bases) {
    std::string pattern = base + "/torvilauncher-XXXXXX";
    // mkdtemp makes the folder with mode 0700 under a name nobody could have taken first.
    if (::mkdtemp(pattern.data()) != nullptr) return std::filesystem::path(pattern);
  }
  // The error is that of the last base tried.
  return std::unexpected(system::last_os_error_text());
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL and O_NOFOLLOW refuse any file or link already at the path; mode 0500 gives the owner
  // read and execute, yet this descriptor can still write.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0500);
  if (fd < 0) return std::unexpected(system::last_os_error_text());
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      std::string error = system::last_os_error_text();
      ::close(fd);
      return std::unexpected(error);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) return std::unexpected(system::last_os_error_text());
  return {};
}

}  // namespace

std::expected<WebExtensionFolder, std::string> WebExtensionFolder::create(std::span<const std::uint8_t> module,
                                                                         const std::string& file_name) {
  auto folder = make_private_folder();
  if (!folder) return std::unexpected(folder.error());
  std::filesystem::path file = *folder / file_name;
  // A failed write removes the partial file and the folder, so nothing is left behind.
  if (auto written = write_new_file(file, module); !written) {
    ::unlink(file.c_str());
    ::rmdir(folder->c_str());
    return std::unexpected(written.error());
  }
  return WebExtensionFolder(std::move(*folder), std::move(file));
}

WebExtensionFolder::WebExtensionFolder(std::filesystem::path folder, std::filesystem::path file)
    : folder_(std::move(folder)), file_(std::move(file)) {}

WebExtensionFolder::WebExtensionFolder(WebExtensionFolder&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), file_(std::exchange(other.file_, {})) {}

WebExtensionFolder::~WebExtensionFolder() { remove(); }

void WebExtensionFolder::remove() {
  // Empty paths mean already removed or moved from, so remove may be called any number of times.
  if (folder_.empty()) return;
  ::unlink(file_.c_str());
  ::rmdir(folder_.c_str());
  folder_.clear();
  file_.clear();
}

}  // namespace framework::gtk
