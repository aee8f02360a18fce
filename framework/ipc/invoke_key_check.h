// Comparing an invoke key that a page sent with the process's own. Plain function; safe for
// concurrent use.
#pragma once

#include <string_view>

namespace framework::ipc {

// True when `sent` is exactly `expected`. The time taken depends on the lengths only, never on
// where the texts first differ, so a page cannot learn the key a byte at a time by timing its
// refusals. An empty `expected` (a key never made) matches nothing.
bool invoke_key_matches(std::string_view sent, std::string_view expected);

}  // namespace framework::ipc
