// The JSON text that carries an answer (or a request's parse failure) back to the page. Answers
// are often built from outside text: a method, a content type, a command name or a path that
// names no valid UTF-8. Such bytes become U+FFFD instead of making the encoder throw, since a
// throw here would unwind through the web view's callback and end the process. Pure functions;
// safe for concurrent use.
#pragma once

#include <string>
#include <string_view>

#include "framework/base/json.h"

namespace framework::ipc {

// Compact JSON text of `value`; never throws.
std::string answer_text(const json& value) noexcept;

// The JSON string holding `message`; never throws.
std::string failure_text(std::string_view message) noexcept;

}  // namespace framework::ipc
