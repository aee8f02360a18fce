// One command as the page bridge sends it, and the parsing of the custom-protocol form. Plain
// values and functions; safe for concurrent use.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/ipc/invoke.h"

namespace framework::ipc {

// Request header names of the custom-protocol form (lower case).
inline constexpr char k_header_invoke_key[] = "x-torvi-invoke-key";
inline constexpr char k_header_callback[] = "x-torvi-callback";
inline constexpr char k_header_error[] = "x-torvi-error";
// Response header marking an answer as success ("ok") or failure ("error").
inline constexpr char k_header_response[] = "x-torvi-response";

struct PageMessage {
  std::string cmd;
  std::optional<std::uint32_t> callback;
  std::optional<std::uint32_t> error;
  std::string invoke_key;
  InvokeBody payload;
  // Extra request headers the page attached (lower-case names), e.g. `path` and `options`.
  std::map<std::string, std::string> headers;
};

// The custom-protocol form: POST, the URL path is the URI-encoded command name, the body is JSON
// ("application/json") or bytes ("application/octet-stream"), the ids and the key in headers.
// `headers` must have lower-case names. Errors are texts that describe the fault.
std::expected<PageMessage, std::string> parse_protocol_request(std::string_view method, std::string_view path,
                                                               const std::map<std::string, std::string>& headers,
                                                               std::span<const std::uint8_t> body);

// A call as the message channel delivers it: each part present only when the page gave it in
// the right type. Texts may hold any byte.
struct ChannelCall {
  std::optional<std::string> cmd;
  std::optional<std::string> invoke_key;
  std::optional<std::uint32_t> callback;
  std::optional<std::uint32_t> error;
  std::map<std::string, std::string> headers;  // names as the page wrote them
  std::optional<std::string> payload;  // the arguments as JSON text
  std::optional<Bytes> bytes;  // a byte body, which wins over `payload`
};

// The message channel's form, held to the same rules as the custom-protocol form: a call that
// lacks its name, its key, its ids or its arguments is a parse failure, answered with the text.
std::expected<PageMessage, std::string> parse_channel_call(ChannelCall call);

// Parses a JSON arguments text; the error names the fault.
std::expected<json, std::string> parse_json_payload(std::string_view text);

}  // namespace framework::ipc
