// The process-wide logging facade. Records pass through a maximum level, which stays Off until
// a logger is installed, and then go to the one installed Logger. Safe for concurrent use.
#pragma once

#include <memory>
#include <string_view>

namespace framework::log {

enum class Level : int { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };
enum class LevelFilter : int { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

struct Metadata {
  Level level;
  std::string_view target;
};

struct Record {
  Metadata metadata;
  std::string_view message;
};

// What the facade hands records to. Implementations must be safe for concurrent use.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(const Metadata& metadata) const = 0;
  virtual void log(const Record& record) = 0;
  virtual void flush() = 0;
};

// Installs `logger` as the process-wide logger. Fails (returns false, drops nothing installed)
// when a logger is installed already.
bool set_logger(std::unique_ptr<Logger> logger);

void set_max_level(LevelFilter filter);
LevelFilter max_level();

// True when a record of `level` passes the maximum level.
bool level_enabled(Level level);

// Hands one record to the installed logger when its level passes the maximum level.
void log(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view target, std::string_view message) { log(Level::Error, target, message); }
inline void warn(std::string_view target, std::string_view message) { log(Level::Warn, target, message); }
inline void info(std::string_view target, std::string_view message) { log(Level::Info, target, message); }
inline void debug(std::string_view target, std::string_view message) { log(Level::Debug, target, message); }
inline void trace(std::string_view target, std::string_view message) { log(Level::Trace, target, message); }

namespace testing {
// Removes the installed logger and sets the maximum level back to Off. Tests only.
void reset();
}  // namespace testing

}  // namespace framework::log
