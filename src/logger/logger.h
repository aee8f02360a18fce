// The launcher's file logger: every record at Info or more severe becomes one line of the log
// file, "YYYY-MM-DD HH:MM:SS [LEVEL] target: message". Installed once as the process-wide
// logger; safe for concurrent use (one lock per whole line).
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

#include "framework/base/log.h"

namespace launcher {

class FileLogger final : public framework::log::Logger {
 public:
  // Takes over an open file descriptor (opened for appending).
  explicit FileLogger(int fd) : fd_(fd) {}
  ~FileLogger() override;
  FileLogger(const FileLogger&) = delete;
  FileLogger& operator=(const FileLogger&) = delete;

  bool enabled(const framework::log::Metadata& metadata) const override;
  void log(const framework::log::Record& record) override;
  void flush() override;

 private:
  std::mutex mutex_;
  int fd_;
};

// The line for one record, local time already formatted.
std::string format_log_line(const std::string& time, const framework::log::Record& record);

// Opens `path` for appending (created when missing, never truncated, shared with other
// processes), installs a FileLogger for it and raises the facade's maximum level to Info.
// Errors: the system's text for a failed open, or the text for a logger already installed.
// Missing folders are not created.
std::expected<void, std::string> init(const std::filesystem::path& path);

}  // namespace launcher
