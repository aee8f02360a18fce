// The file operations behind the file commands, on POSIX calls, with their failure texts:
// "failed to <operation> at path: <path> with error: <system text>". Safe for concurrent use
// (each call works on its own descriptors).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace framework::plugins::file_io {

using Bytes = std::vector<std::uint8_t>;

// How a file is opened for writing. The defaults create a missing file and truncate an existing
// one.
struct WriteMode {
  bool append = false;
  bool create = true;
  bool create_new = false;  // fail when the file exists
  bool truncate = true;
  std::optional<std::uint32_t> mode;  // permission bits for a created file (umask applies)
};

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                            const WriteMode& mode);
std::expected<Bytes, std::string> read_file(const std::filesystem::path& path);

// True when the path names something (links followed); false when it or a parent is missing.
std::expected<bool, std::string> exists(const std::filesystem::path& path);

std::expected<void, std::string> make_directory(const std::filesystem::path& path, bool recursive,
                                                std::optional<std::uint32_t> mode);

struct DirEntry {
  std::string name;
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
};
std::expected<std::vector<DirEntry>, std::string> read_directory(const std::filesystem::path& path);

// A file, an empty folder, or (recursive) a folder with everything in it.
std::expected<void, std::string> remove(const std::filesystem::path& path, bool recursive);
std::expected<void, std::string> rename(const std::filesystem::path& from, const std::filesystem::path& to);
// Replaces `to` when it exists.
std::expected<void, std::string> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
std::expected<void, std::string> truncate(const std::filesystem::path& path, std::uint64_t length);

// An open file descriptor, closed with the object.
class OpenFile {
 public:
  OpenFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Writes all of `bytes` at the current position.
  std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);
  std::expected<void, std::string> truncate(std::uint64_t length);

 private:
  int fd_;
  std::filesystem::path path_;
};

// Opens for reading and writing, creating the file or truncating it.
std::expected<std::unique_ptr<OpenFile>, std::string> create_file(const std::filesystem::path& path);

// Reads a text file one line at a time ("\n" or "\r\n" ends a line).
class LineReader {
 public:
  static std::expected<std::unique_ptr<LineReader>, std::string> open(const std::filesystem::path& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its line end; nothing at the end of the file.
  std::expected<std::optional<Bytes>, std::string> next();

 private:
  LineReader(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
  Bytes buffer_;
  std::size_t start_ = 0;
  bool eof_ = false;
};

}  // namespace framework::plugins::file_io
