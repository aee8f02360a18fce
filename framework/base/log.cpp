#include "framework/base/log.h"

#include <atomic>
#include <mutex>

namespace framework::log {
namespace {

std::atomic<int> g_max_level{static_cast<int>(LevelFilter::Off)};
// The logger is installed once and read on every record; the pointer is published atomically
// and the object lives until the process ends (or a test resets it).
std::atomic<Logger*> g_logger{nullptr};
std::mutex g_install_mutex;

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "INFO";
}

bool set_logger(std::unique_ptr<Logger> logger) {
  std::lock_guard lock(g_install_mutex);
  if (g_logger.load() != nullptr) return false;
  g_logger.store(logger.release());
  return true;
}

void set_max_level(LevelFilter filter) { g_max_level.store(static_cast<int>(filter)); }

LevelFilter max_level() { return static_cast<LevelFilter>(g_max_level.load()); }

bool level_enabled(Level level) { return static_cast<int>(level) <= g_max_level.load(std::memory_order_relaxed); }

void log(Level level, std::string_view target, std::string_view message) {
  if (!level_enabled(level)) return;
  Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger == nullptr) return;
  Record record{{level, target}, message};
  if (logger->enabled(record.metadata)) logger->log(record);
}

namespace testing {
void reset() {
  std::lock_guard lock(g_install_mutex);
  g_max_level.store(static_cast<int>(LevelFilter::Off));
  delete g_logger.exchange(nullptr);
}
}  // namespace testing

}  // namespace framework::log
