/*
 * Typed argument reads for capability commands. optional_argument or ipc::argument finds a value.
 * The *_value functions check its JSON type and range and build failure texts through
 * invalid_args_text. The read_* helpers chain the two steps. answer turns a handler's result into
 * one resolve or reject on the responder, and lossy_utf8 repairs text before it goes into a JSON
 * answer.
 */
#include "framework/plugins/common/arguments.h"

#include <cmath>
#include <limits>

namespace framework::plugins {
namespace {

// The "invalid type" text is for a value of the wrong JSON kind; an integer out of range gets the
// "invalid value" text instead.
std::string type_error(const ipc::Invoke& invoke, const std::string& key, const json& value,
                       std::string_view expected) {
  return ipc::invalid_args_text(key, invoke.command,
                                "invalid type: " + ipc::describe_json_value(value) + ", expected " +
                                    std::string(expected));
}

}  // namespace

std::expected<const json*, std::string> optional_argument(const ipc::Invoke& invoke, const std::string& key) {
  if (std::holds_alternative<ipc::Bytes>(invoke.body)) {
    // Reuses the required read only for its bytes-payload text.
    auto value = ipc::argument(invoke, key);
    return std::unexpected(value.error());
  }
  const json& body = std::get<json>(invoke.body);
  // A JSON body that is not an object has no members, so every key reads as absent instead of
  // failing.
  if (!body.is_object()) return nullptr;
  auto found = body.find(key);
  if (found == body.end() || found->is_null()) return nullptr;
  return &*found;
}

const json* optional_member(const json* object, const std::string& key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto found = object->find(key);
  if (found == object->end() || found->is_null()) return nullptr;
  return &*found;
}

std::expected<std::string, std::string> string_value(const ipc::Invoke& invoke, const std::string& key,
                                                     const json& value) {
  if (!value.is_string()) return std::unexpected(type_error(invoke, key, value, "a string"));
  return value.get<std::string>();
}

std::expected<bool, std::string> bool_value(const ipc::Invoke& invoke, const std::string& key, const json& value) {
  if (!value.is_boolean()) return std::unexpected(type_error(invoke, key, value, "a boolean"));
  return value.get<bool>();
}

std::expected<std::int64_t, std::string> integer_value(const ipc::Invoke& invoke, const std::string& key,
                                                       const json& value, std::int64_t min, std::int64_t max,
                                                       std::string_view expected) {
  // Unsigned numbers are compared with `max` before the signed cast, so a value above INT64_MAX
  // cannot wrap negative. For example, 300 with max 255 fails here and falls through to the
  // "invalid value" text.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(max) && static_cast<std::int64_t>(number) >= min) {
      return static_cast<std::int64_t>(number);
    }
  } else if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number >= min && number <= max) return number;
  } else {
    return std::unexpected(type_error(invoke, key, value, expected));
  }
  // Only an integer outside [min, max] reaches this line; e.g. -1 for "u32" gives "invalid value:
  // integer `-1`, expected u32".
  return std::unexpected(ipc::invalid_args_text(
      key, invoke.command, "invalid value: " + ipc::describe_json_value(value) + ", expected " + std::string(expected)));
}

std::expected<double, std::string> number_value(const ipc::Invoke& invoke, const std::string& key, const json& value) {
  if (!value.is_number()) return std::unexpected(type_error(invoke, key, value, "a number"));
  // Integers are accepted too and become doubles; magnitudes beyond 2^53 lose precision.
  return value.get<double>();
}

std::expected<std::uint32_t, std::string> read_u32_argument(const ipc::Invoke& invoke, const std::string& key) {
  auto value = ipc::argument(invoke, key);
  if (!value) return std::unexpected(value.error());
  // The u32 bounds fit in int64, so the cast back cannot truncate.
  auto number = integer_value(invoke, key, **value, 0, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number) return std::unexpected(number.error());
  return static_cast<std::uint32_t>(*number);
}

std::expected<double, std::string> read_number_argument(const ipc::Invoke& invoke, const std::string& key) {
  auto value = ipc::argument(invoke, key);
  if (!value) return std::unexpected(value.error());
  return number_value(invoke, key, **value);
}

std::expected<std::optional<std::string>, std::string> read_optional_string(const ipc::Invoke& invoke,
                                                                            const std::string& key) {
  auto value = optional_argument(invoke, key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return std::nullopt;
  // A present value of the wrong type still fails, e.g. 5 gives "invalid type: integer `5`,
  // expected a string".
  auto text = string_value(invoke, key, **value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

std::expected<std::optional<bool>, std::string> read_optional_bool(const ipc::Invoke& invoke, const std::string& key) {
  auto value = optional_argument(invoke, key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return std::nullopt;
  auto flag = bool_value(invoke, key, **value);
  if (!flag) return std::unexpected(flag.error());
  return std::optional<bool>(*flag);
}

std::expected<ipc::Bytes, std::string> bytes_value(const ipc::Invoke& invoke, const std::string& key,
                                                   const json& value) {
  if (!value.is_array()) return std::unexpected(type_error(invoke, key, value, "a sequence of bytes"));
  ipc::Bytes bytes;
  bytes.reserve(value.size());
  for (const auto& element : value) {
    // The first bad element fails the whole read with a text naming `key` but not the position;
    // e.g. [1, 256] fails on 256 as an invalid u8.
    auto byte = integer_value(invoke, key, element, 0, 255, "u8");
    if (!byte) return std::unexpected(byte.error());
    bytes.push_back(static_cast<std::uint8_t>(*byte));
  }
  return bytes;
}

// The failure text is rejected as a JSON string.
void answer(ipc::Invoke& invoke, std::expected<ipc::InvokeResponse, std::string> result) {
  if (result) {
    invoke.responder->resolve(std::move(*result));
  } else {
    invoke.responder->reject(std::move(result.error()));
  }
}

void answer(ipc::Invoke& invoke, std::expected<json, std::string> result) {
  if (result) {
    invoke.responder->resolve(ipc::InvokeResponse(std::move(*result)));
  } else {
    invoke.responder->reject(std::move(result.error()));
  }
}

void answer(ipc::Invoke& invoke, std::expected<void, std::string> result) {
  if (result) {
    // A void success resolves with JSON null, so the page still receives a value.
    invoke.responder->resolve(ipc::InvokeResponse(json(nullptr)));
  } else {
    invoke.responder->reject(std::move(result.error()));
  }
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // stray continuation byte or 0xF8..0xFF gives 0, which is invalid.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool valid = length != 0 && i + length <= text.size();
    std::uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text either.
    if (valid && ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                  (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) {
      // E.g. C0 80 decodes to 0 in two bytes and is overlong; ED A0 80 decodes to U+D800, a
      // surrogate.
      valid = false;
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // Only one byte is consumed per failure, so decoding resumes at the next byte: E2 82 41
      // gives U+FFFD, U+FFFD, "A".
      out.append("\xEF\xBF\xBD");
      i += 1;
    }
  }
  return out;
}

}  // namespace framework::plugins
