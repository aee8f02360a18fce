// The per-run invoke key: 32 bytes from the system's random source as 64 hex digits.
#pragma once

#include <expected>
#include <string>

namespace framework::runtime {

std::expected<std::string, std::string> make_invoke_key();

}  // namespace framework::runtime
