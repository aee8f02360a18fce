// The one translation point from system error codes to texts: the system's message for the
// code, then " (os error N)". Safe for concurrent use.
#pragma once

#include <string>

namespace framework::system {

// "<message> (os error <code>)", e.g. "No such file or directory (os error 2)".
std::string os_error_text(int code);

// os_error_text of the calling thread's current errno.
std::string last_os_error_text();

}  // namespace framework::system
