// The archive commands' only contact with the file system: shared read-only input files,
// truncating output files and folder creation. Every failure comes back as the system's text
// (framework/system/error_text.h). A path holding a NUL byte is refused with EINVAL's text before
// any system call, which would otherwise act on the path cut short at that byte. Objects are not
// thread-safe: one owner uses each at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace launcher::archive {

// A file opened for reading without locking anyone else out (readers, writers, deleters).
class InputFile {
 public:
  // Fails with the system's text when the file cannot be opened.
  static std::expected<InputFile, std::string> open(const std::string& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to buffer.size() bytes from the current position; 0 means the end of the file.
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

  // Reads up to buffer.size() bytes at `offset`, fewer only where the file ends.
  std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<std::uint8_t> buffer);

  // The size in bytes; fails on a folder, whose size says nothing about its content.
  std::expected<std::uint64_t, std::string> regular_size() const;

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A regular file being written from its start. Closing reports what the system reports.
class OutputFile {
 public:
  // Creates `path` or truncates the regular file there. The parent folder must exist. Anything
  // else at `path` but a folder (a symbolic link, a FIFO, a socket, a device) is never opened or
  // followed: it is removed and a regular file is made in its place. Never blocks.
  static std::expected<OutputFile, std::string> create(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);

  // Sets the owner/group/other read-write-execute bits; other bits of `mode` are dropped.
  std::expected<void, std::string> set_permissions(unsigned mode);

  std::expected<void, std::string> close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The process's file mode creation mask (umask); the strictest mask, 077, when the system does
// not tell it.
unsigned process_umask();

// Creates `path` and every missing parent. An existing folder (or a link to one) is success;
// anything else in the way fails with the system's text. An empty path is the current folder.
std::expected<void, std::string> create_folder_all(const std::string& path);

// Creates the one folder `path`, whose parent must exist, without following links: an existing
// folder is success, a symbolic link there (even to a folder) fails with ELOOP's text, and
// anything else in the way with EEXIST's.
std::expected<void, std::string> create_plain_folder(const std::string& path);

// Removes one file; folders are refused by the system, nothing is removed recursively.
std::expected<void, std::string> remove_file(const std::string& path);

}  // namespace launcher::archive
