/*
 * Reads every regular file below a folder into memory and gives each one the key that asset_key_of
 * derives from its path relative to the folder. The files are then sorted by key, so the result
 * does not depend on the order in which entries are listed. Any open, read or listing error ends
 * the read with a message.
 */
#include "tools/asset-generator/dist_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace asset_generator {
namespace {

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream is opened in binary mode so the bytes stay as they are on disk.
  if (!in) return std::unexpected("cannot open " + path.string());
  std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return content;
}

}  // namespace

// Components are joined with "/" whatever the platform's separator is. For example, "js/app.js"
// gives "/js/app.js". An empty path has no components and gives "/".
std::string asset_key_of(const std::filesystem::path& relative) {
  std::string key;
  for (const auto& component : relative) {
    key += '/';
    key += component.string();
  }
  return key.empty() ? "/" : key;
}

std::expected<std::vector<DistFile>, std::string> read_dist_files(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return std::unexpected("not a folder: " + folder.string());

  std::vector<DistFile> files;
  std::filesystem::recursive_directory_iterator it(folder, ec), end;
  if (ec) return std::unexpected("cannot list " + folder.string() + ": " + ec.message());
  // With the error_code overloads, listing errors arrive in `ec` instead of as exceptions. `ec` is
  // checked at the top of each step, and once more after the loop in case the failing step also
  // ended the iteration.
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected("cannot list " + folder.string() + ": " + ec.message());
    if (!it->is_regular_file(ec)) continue;
    auto content = read_file(it->path());
    if (!content) return std::unexpected(content.error());
    files.push_back({asset_key_of(it->path().lexically_relative(folder)), std::move(*content)});
  }
  if (ec) return std::unexpected("cannot list " + folder.string() + ": " + ec.message());

  // std::string's operator< compares byte by byte, so the order does not depend on locale.
  std::sort(files.begin(), files.end(), [](const DistFile& a, const DistFile& b) { return a.key < b.key; });
  return files;
}

}  // namespace asset_generator
