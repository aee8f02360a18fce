// Reading the optional and typed arguments that capability commands take, with the channel's
// argument failure texts. Plain functions; safe for concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "framework/base/json.h"
#include "framework/ipc/invoke.h"

namespace framework::plugins {

// The argument `key`, or nullptr when it is absent or null. Fails only for a bytes payload.
std::expected<const json*, std::string> optional_argument(const ipc::Invoke& invoke, const std::string& key);

// A member of an options object (`object` may be nullptr or null): nullptr when absent or null.
const json* optional_member(const json* object, const std::string& key);

// Typed reads of a present value; `key` names it in the failure text.
std::expected<std::string, std::string> string_value(const ipc::Invoke& invoke, const std::string& key,
                                                     const json& value);
std::expected<bool, std::string> bool_value(const ipc::Invoke& invoke, const std::string& key, const json& value);
std::expected<std::int64_t, std::string> integer_value(const ipc::Invoke& invoke, const std::string& key,
                                                       const json& value, std::int64_t min, std::int64_t max,
                                                       std::string_view expected);
std::expected<double, std::string> number_value(const ipc::Invoke& invoke, const std::string& key, const json& value);

// Required reads of a top-level argument.
std::expected<std::uint32_t, std::string> read_u32_argument(const ipc::Invoke& invoke, const std::string& key);
std::expected<double, std::string> read_number_argument(const ipc::Invoke& invoke, const std::string& key);

// Optional reads: nothing when absent or null.
std::expected<std::optional<std::string>, std::string> read_optional_string(const ipc::Invoke& invoke,
                                                                            const std::string& key);
std::expected<std::optional<bool>, std::string> read_optional_bool(const ipc::Invoke& invoke, const std::string& key);

// Bytes from a JSON array of byte values (0..255); a failure text names `key`.
std::expected<ipc::Bytes, std::string> bytes_value(const ipc::Invoke& invoke, const std::string& key,
                                                   const json& value);

// Answers the request once with a value or a failure text.
void answer(ipc::Invoke& invoke, std::expected<ipc::InvokeResponse, std::string> result);
void answer(ipc::Invoke& invoke, std::expected<json, std::string> result);
void answer(ipc::Invoke& invoke, std::expected<void, std::string> result);

// Text that is valid UTF-8 (a JSON answer cannot carry anything else): invalid sequences become
// U+FFFD. File names and header values from the system may hold any bytes.
std::string lossy_utf8(std::string_view text);

}  // namespace framework::plugins
