/*
 * Turns both wire forms of a page command, a custom-protocol HTTP request and a message-channel
 * call, into one PageMessage. Both paths require the command name, the invoke key, both callback
 * ids and a body, and return a text naming the first thing missing. JSON bodies go through
 * parse_json_payload. The protocol form drops its own transport headers, and the channel form
 * lower-cases the page's header names.
 */
#include "framework/ipc/page_message.h"

#include <charconv>

#include "framework/base/ascii.h"
#include "framework/base/percent_encoding.h"

namespace framework::ipc {
namespace {

// Only a complete decimal uint32 counts: "12abc" stops from_chars early and "4294967296" is out of
// range, so both give nothing, as does a leading sign or space.
std::optional<std::uint32_t> parse_id(const std::map<std::string, std::string>& headers, const char* name) {
  auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  std::uint32_t value = 0;
  const std::string& text = found->second;
  auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// These headers carry the transport, the key or the ids, so they are kept out of
// PageMessage::headers.
bool is_internal_header(const std::string& name) {
  return name == k_header_invoke_key || name == k_header_callback || name == k_header_error ||
         name == "content-type" || name == "content-length" || name == "origin" || name == "referer" ||
         name == "accept" || name == "user-agent";
}

}  // namespace

std::expected<json, std::string> parse_json_payload(std::string_view text) {
  // The last argument turns off exceptions, so malformed text gives a discarded value instead of
  // throwing.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected("failed to parse the command's arguments as JSON");
  return value;
}

std::expected<PageMessage, std::string> parse_protocol_request(std::string_view method, std::string_view path,
                                                               const std::map<std::string, std::string>& headers,
                                                               std::span<const std::uint8_t> body) {
  if (method != "POST") return std::unexpected("expected a POST request, got " + std::string(method));
  PageMessage message;
  while (path.starts_with('/')) path.remove_prefix(1);
  message.cmd = percent_decode(path);
  if (message.cmd.empty()) return std::unexpected("missing the command name in the request path");

  auto key = headers.find(k_header_invoke_key);
  if (key == headers.end()) return std::unexpected(std::string("missing the ") + k_header_invoke_key + " header");
  message.invoke_key = key->second;
  message.callback = parse_id(headers, k_header_callback);
  message.error = parse_id(headers, k_header_error);
  if (!message.callback || !message.error) return std::unexpected("missing or invalid callback ids");

  auto type = headers.find("content-type");
  // Parameters after ';' are cut, so "application/json; charset=utf-8" matches; the rest must
  // match exactly, so upper case or a space before ';' is refused.
  std::string content_type = type == headers.end() ? "" : type->second.substr(0, type->second.find(';'));
  if (content_type == "application/json") {
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    auto value = parse_json_payload(text);
    if (!value) return std::unexpected(value.error());
    message.payload = std::move(*value);
  } else if (content_type == "application/octet-stream") {
    message.payload = Bytes(body.begin(), body.end());
  } else {
    return std::unexpected("unsupported content type \"" + content_type + "\"");
  }

  for (const auto& [name, value] : headers) {
    if (!is_internal_header(name)) message.headers[name] = value;
  }
  return message;
}

std::expected<PageMessage, std::string> parse_channel_call(ChannelCall call) {
  PageMessage message;
  if (!call.cmd || call.cmd->empty()) return std::unexpected("missing the command name");
  message.cmd = std::move(*call.cmd);
  if (!call.invoke_key) return std::unexpected("missing the invoke key");
  message.invoke_key = std::move(*call.invoke_key);
  message.callback = call.callback;
  message.error = call.error;
  if (!message.callback || !message.error) return std::unexpected("missing or invalid callback ids");

  if (call.bytes) {
    message.payload = std::move(*call.bytes);
  } else if (call.payload) {
    auto value = parse_json_payload(*call.payload);
    if (!value) return std::unexpected(value.error());
    message.payload = std::move(*value);
  } else {
    return std::unexpected("missing the command's arguments");
  }
  // Lower-casing makes names match the protocol form; when two names lower-case to the same text,
  // the one later in the map's byte order overwrites the other.
  for (auto& [name, value] : call.headers) message.headers[ascii::lowered(name)] = std::move(value);
  return message;
}

}  // namespace framework::ipc
