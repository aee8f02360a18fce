#include "src/logger/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "framework/system/error_text.h"

namespace launcher {
namespace {

using framework::log::Level;

std::string local_time_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

// A failed write loses the record and nothing else: later records are still tried.
void write_all(int fd, const std::string& data) {
  const char* cursor = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t written = ::write(fd, cursor, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    cursor += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

FileLogger::~FileLogger() { ::close(fd_); }

bool FileLogger::enabled(const framework::log::Metadata& metadata) const {
  return metadata.level == Level::Error || metadata.level == Level::Warn || metadata.level == Level::Info;
}

std::string format_log_line(const std::string& time, const framework::log::Record& record) {
  std::string line;
  line.reserve(time.size() + record.metadata.target.size() + record.message.size() + 16);
  line += time;
  line += " [";
  line += framework::log::level_name(record.metadata.level);
  line += "] ";
  line += record.metadata.target;
  line += ": ";
  line += record.message;
  line += '\n';
  return line;
}

void FileLogger::log(const framework::log::Record& record) {
  if (!enabled(record.metadata)) return;
  // The time is taken before the lock, so a line may carry a slightly earlier time than the
  // line another thread wrote just before it.
  std::string line = format_log_line(local_time_now(), record);
  std::lock_guard lock(mutex_);
  // One write per line: O_APPEND keeps whole lines together even across processes.
  write_all(fd_, line);
}

void FileLogger::flush() { std::lock_guard lock(mutex_); }

std::expected<void, std::string> init(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(framework::system::last_os_error_text());
  if (!framework::log::set_logger(std::make_unique<FileLogger>(fd))) {
    return std::unexpected("attempted to set a logger after the logging system was already initialized");
  }
  framework::log::set_max_level(framework::log::LevelFilter::Info);
  return {};
}

}  // namespace launcher
