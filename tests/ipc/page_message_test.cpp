#include "framework/ipc/page_message.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/ipc/page_calls.h"

namespace {

using framework::json;
using framework::ipc::parse_protocol_request;

std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::map<std::string, std::string> headers(std::string type) {
  return {{"content-type", std::move(type)},
          {"x-torvi-invoke-key", "k"},
          {"x-torvi-callback", "11"},
          {"x-torvi-error", "12"},
          {"path", "%2Ftmp%2Fa"},
          {"options", "{\"append\":true}"}};
}

TEST(ProtocolRequest, ParsesJsonAndBytesBodies) {
  auto message = parse_protocol_request("POST", "/plugin%3Afs%7Cexists", headers("application/json"), bytes("{\"path\":\"/x\"}"));
  ASSERT_TRUE(message.has_value()) << message.error();
  EXPECT_EQ(message->cmd, "plugin:fs|exists");
  EXPECT_EQ(message->callback, 11u);
  EXPECT_EQ(message->error, 12u);
  EXPECT_EQ(std::get<json>(message->payload)["path"], "/x");

  auto raw = parse_protocol_request("POST", "/plugin%3Afs%7Cwrite_file", headers("application/octet-stream"), bytes("abc"));
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(std::get<framework::ipc::Bytes>(raw->payload), (framework::ipc::Bytes{'a', 'b', 'c'}));
  // The page's extra headers travel with the command; the channel's own do not.
  EXPECT_EQ(raw->headers.at("path"), "%2Ftmp%2Fa");
  EXPECT_EQ(raw->headers.at("options"), "{\"append\":true}");
  EXPECT_EQ(raw->headers.count("x-torvi-invoke-key"), 0u);
}

TEST(ProtocolRequest, UnparsableRequestsAreRefusedWithAText) {
  auto no_key = headers("application/json");
  no_key.erase("x-torvi-invoke-key");
  auto no_ids = headers("application/json");
  no_ids.erase("x-torvi-callback");
  struct Case {
    std::string method;
    std::map<std::string, std::string> headers;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"GET", headers("application/json"), "{}"},
      {"POST", no_key, "{}"},
      {"POST", no_ids, "{}"},
      {"POST", headers("text/plain"), "{}"},
      {"POST", headers("application/json"), "{not json"},
  };
  for (const auto& c : cases) {
    auto message = parse_protocol_request(c.method, "/greet", c.headers, bytes(c.body));
    ASSERT_FALSE(message.has_value()) << c.method << " " << c.body;
    EXPECT_FALSE(message.error().empty());
  }
}

framework::ipc::ChannelCall full_call() {
  framework::ipc::ChannelCall call;
  call.cmd = "plugin:fs|write_file";
  call.invoke_key = "k";
  call.callback = 11;
  call.error = 12;
  call.headers = {{"Path", std::string("/tmp/a\0b", 8)}, {"options", "{}"}};
  call.payload = "{\"path\":\"/x\"}";
  return call;
}

TEST(ChannelCall, ParsesJsonAndBytesBodiesAndKeepsTextsWhole) {
  auto message = framework::ipc::parse_channel_call(full_call());
  ASSERT_TRUE(message.has_value()) << message.error();
  EXPECT_EQ(message->cmd, "plugin:fs|write_file");
  EXPECT_EQ(message->invoke_key, "k");
  EXPECT_EQ(message->callback, 11u);
  EXPECT_EQ(message->error, 12u);
  EXPECT_EQ(std::get<json>(message->payload)["path"], "/x");
  // Names fold to lower case as the protocol's headers do; a NUL inside a value stays, so the
  // path check sees it instead of a shortened path.
  EXPECT_EQ(message->headers.at("path"), std::string("/tmp/a\0b", 8));

  auto call = full_call();
  call.bytes = framework::ipc::Bytes{0, 255, 'x'};
  auto raw = framework::ipc::parse_channel_call(call);
  ASSERT_TRUE(raw.has_value()) << raw.error();
  EXPECT_EQ(std::get<framework::ipc::Bytes>(raw->payload), (framework::ipc::Bytes{0, 255, 'x'}));
}

TEST(ChannelCall, UnparsableCallsAreRefusedWithAText) {
  using Change = void (*)(framework::ipc::ChannelCall&);
  const std::vector<std::pair<std::string, Change>> cases = {
      {"missing the command name", [](auto& c) { c.cmd.reset(); }},
      {"missing the command name", [](auto& c) { c.cmd = ""; }},
      {"missing the invoke key", [](auto& c) { c.invoke_key.reset(); }},
      {"missing or invalid callback ids", [](auto& c) { c.callback.reset(); }},
      {"missing or invalid callback ids", [](auto& c) { c.error.reset(); }},
      {"missing the command's arguments", [](auto& c) { c.payload.reset(); }},
      {"failed to parse the command's arguments as JSON", [](auto& c) { c.payload = "{not json"; }},
  };
  for (const auto& [text, change] : cases) {
    auto call = full_call();
    change(call);
    auto message = framework::ipc::parse_channel_call(call);
    ASSERT_FALSE(message.has_value()) << text;
    EXPECT_EQ(message.error(), text);
  }
}

TEST(PageCalls, ChannelArgumentsAndCallbackScripts) {
  auto channel = framework::ipc::Channel::from_argument(json("__CHANNEL__:4294967295"));
  ASSERT_TRUE(channel.has_value());
  EXPECT_EQ(channel->id(), 4294967295u);
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:4294967296", "__CHANNEL__:1x", "channel:1"}) {
    EXPECT_FALSE(framework::ipc::Channel::from_argument(json(bad)).has_value()) << bad;
  }
  EXPECT_FALSE(framework::ipc::Channel::from_argument(json(5)).has_value());
  EXPECT_EQ(framework::ipc::callback_script(7, json{{"a", "</script>"}}),
            "window.__TORVI_BRIDGE__.__callback(7,{\"a\":\"</script>\"})");
}

}  // namespace
