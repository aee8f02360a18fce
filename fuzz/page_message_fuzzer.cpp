// Feeds fuzzed requests to the page-message parsers (the command protocol's form and the message
// channel's) and fuzzed values to the answer encoder and the base64 codec: nothing may throw,
// every answer text must be valid JSON that parses back, and base64 must take exactly the texts
// it writes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <map>
#include <string>
#include <utility>

#include "framework/base/base64.h"
#include "framework/ipc/answer_text.h"
#include "framework/ipc/page_message.h"

namespace {

using framework::json;

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", what, text.c_str());
  std::abort();
}

// The text must parse strictly (valid UTF-8 included).
json parse_answer(const std::string& text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) fail("answer text is not valid JSON", text);
  return value;
}

void check_base64(const std::string& text) {
  const auto decoded = framework::base64_decode(text);
  if (decoded && framework::base64_encode(*decoded) != text) fail("base64 took a non-canonical text", text);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const auto back = framework::base64_decode(framework::base64_encode(bytes));
  if (!back || *back != bytes) fail("base64 did not round-trip", text);
}

void check_outcome(const std::expected<framework::ipc::PageMessage, std::string>& message) {
  if (!message) {
    const json back = parse_answer(framework::ipc::failure_text(message.error()));
    if (!back.is_string()) fail("a failure answer is not a text", message.error());
  } else if (const json* payload = std::get_if<json>(&message->payload)) {
    // The parser takes valid UTF-8 only, so its values come back unchanged.
    const std::string text = framework::ipc::answer_text(*payload);
    if (parse_answer(text).dump() != payload->dump()) fail("answer changed a parsed value", text);
  }
}

// The command protocol's form; returns the request's path and body for the checks that follow.
std::pair<std::string, std::string> fuzz_protocol(FuzzedDataProvider& input) {
  const std::string method = input.ConsumeBool() ? "POST" : input.ConsumeRandomLengthString(16);
  const std::string path = input.ConsumeRandomLengthString(64);
  std::map<std::string, std::string> headers;
  const char* known[] = {"content-type", framework::ipc::k_header_invoke_key, framework::ipc::k_header_callback,
                         framework::ipc::k_header_error, "path", "options", "rid"};
  const int count = input.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    std::string name = input.ConsumeBool() ? known[input.ConsumeIntegralInRange<std::size_t>(0, std::size(known) - 1)]
                                           : input.ConsumeRandomLengthString(16);
    headers[name] = input.ConsumeRandomLengthString(64);
  }
  const std::string body = input.ConsumeRemainingBytesAsString();
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  check_outcome(framework::ipc::parse_protocol_request(method, path, headers, bytes));
  return {path, body};
}

// The message channel's form: any part may be missing, and texts may hold any byte.
std::pair<std::string, std::string> fuzz_channel(FuzzedDataProvider& input) {
  framework::ipc::ChannelCall call;
  if (input.ConsumeBool()) call.cmd = input.ConsumeRandomLengthString(32);
  if (input.ConsumeBool()) call.invoke_key = input.ConsumeRandomLengthString(32);
  if (input.ConsumeBool()) call.callback = input.ConsumeIntegral<std::uint32_t>();
  if (input.ConsumeBool()) call.error = input.ConsumeIntegral<std::uint32_t>();
  const int count = input.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    std::string name = input.ConsumeRandomLengthString(16);
    call.headers[name] = input.ConsumeRandomLengthString(64);
  }
  const bool as_bytes = input.ConsumeBool();
  const std::string body = input.ConsumeRemainingBytesAsString();
  if (as_bytes) call.bytes = framework::ipc::Bytes(body.begin(), body.end()); else call.payload = body;
  const std::string cmd = call.cmd.value_or("");
  check_outcome(framework::ipc::parse_channel_call(std::move(call)));
  return {cmd, body};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto [path, body] = input.ConsumeBool() ? fuzz_channel(input) : fuzz_protocol(input);
  // Any bytes at all as an answer's text: replaced, never thrown.
  parse_answer(framework::ipc::answer_text(json{{"cmd", path}, {"value", body}}));
  check_base64(body);
  return 0;
}
