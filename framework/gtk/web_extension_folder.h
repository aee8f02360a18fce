// The folder WebKit loads the page channel's web-process extension from. The extension travels
// inside the executable (a self-update replaces one file), so at start it is written into a new
// folder that only this user can reach, and the folder is removed when the launcher ends.
// Main thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace framework::gtk {

class WebExtensionFolder {
 public:
  // Makes a new private folder under $XDG_RUNTIME_DIR (the temporary folder where that is not
  // set or not usable) and writes `module` into it as `file_name`. The error is the system's text.
  static std::expected<WebExtensionFolder, std::string> create(std::span<const std::uint8_t> module,
                                                              const std::string& file_name);

  WebExtensionFolder(WebExtensionFolder&& other) noexcept;
  WebExtensionFolder& operator=(WebExtensionFolder&&) = delete;
  ~WebExtensionFolder();

  const std::filesystem::path& path() const { return folder_; }

  // Removes the file and the folder; later calls do nothing. A web process that has loaded the
  // extension keeps it.
  void remove();

 private:
  WebExtensionFolder(std::filesystem::path folder, std::filesystem::path file);

  std::filesystem::path folder_;
  std::filesystem::path file_;
};

// The page channel's extension as built into this executable.
std::span<const std::uint8_t> embedded_page_channel_module();

}  // namespace framework::gtk
