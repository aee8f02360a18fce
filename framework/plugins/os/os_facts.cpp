/*
 * Reports facts about the host system. The architecture is fixed when the code is compiled, the
 * kernel release comes from uname, the language tag from the locale environment variables, and the
 * host name from gethostname.
 */
#include "framework/plugins/os/os_facts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/system/error_text.h"

namespace framework::plugins::os_facts {

std::string_view arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

std::string version() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  return names.release;
}

std::optional<std::string> locale() {
  // The first non-empty variable decides: LC_ALL, then LC_MESSAGES, then LANG. "C" or "POSIX"
  // there gives no tag, and later variables are not read.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    std::string text(value);
    // "en_US.UTF-8@euro" -> "en-US": the encoding and modifier are not part of a language tag.
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
    for (char& c : text) {
      if (c == '_') c = '-';
    }
    return text;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> hostname() {
  char buffer[256] = {};
  // One byte is kept back and the buffer starts zeroed, so the name stays NUL-terminated even when
  // cut short.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return std::unexpected(system::last_os_error_text());
  return std::string(buffer);
}

}  // namespace framework::plugins::os_facts
