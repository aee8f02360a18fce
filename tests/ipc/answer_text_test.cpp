/*
 * Checks that texts sent back to the page parse as strict JSON even when a value or an error
 * echoes bytes that are not valid UTF-8. Each case goes through json::parse, which throws on
 * invalid UTF-8. The result is compared with an expected text in which every invalid byte became
 * one k_replacement.
 */
#include "framework/ipc/answer_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ipc/page_message.h"

namespace {

using framework::json;
using framework::ipc::answer_text;
using framework::ipc::failure_text;

// Text expected in place of each invalid byte, one copy per byte.
constexpr char k_replacement[] = "\xEF\xBF\xBD";

// Views the string's bytes without copying; the span is valid only while text lives unchanged.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Parse failures echo the request's method and content type, which may be any bytes.
TEST(AnswerText, ParseFailuresEchoingForeignBytesBecomeValidJson) {
  // Headers of an otherwise valid request; bad_type differs only in a content type that holds two
  // invalid bytes.
  const std::map<std::string, std::string> base = {
      {"x-torvi-invoke-key", "k"}, {"x-torvi-callback", "1"}, {"x-torvi-error", "2"}};
  auto bad_type = base;
  bad_type["content-type"] = "text/\xff\xfe";
  struct Case {
    std::string method;
    std::map<std::string, std::string> headers;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"P\xc0\xafST", base, std::string("expected a POST request, got P") + k_replacement + k_replacement + "ST"},
      {"POST", bad_type, std::string("unsupported content type \"text/") + k_replacement + k_replacement + "\""},
  };
  for (const auto& c : cases) {
    auto parsed = framework::ipc::parse_protocol_request(c.method, "/greet", c.headers, bytes("{}"));
    ASSERT_FALSE(parsed.has_value());
    // The strict encoder throws on exactly these texts; that throw used to end the process.
    EXPECT_THROW((void)json(parsed.error()).dump(), json::type_error);
    // In the method case, the two bytes between P and ST each become one replacement.
    const std::string text = failure_text(parsed.error());
    const json back = json::parse(text);  // strict: throws on invalid UTF-8
    EXPECT_EQ(back, json(c.expected));
  }
}

TEST(AnswerText, AnswersKeepValidTextAndReplaceInvalidBytesAnywhere) {
  struct Case {
    json value;
    std::string expected;
  };
  // Bytes are replaced in keys and nested arrays too, one replacement per byte: three for the
  // key's sequence and four for the array's string.
  const std::vector<Case> cases = {
      {json(nullptr), "null"},
      {json("forbidden path: /home/u/\xc3\xa9t\xc3\xa9"), "\"forbidden path: /home/u/\xc3\xa9t\xc3\xa9\""},
      {json("Command bad\x80name not found"), std::string("\"Command bad") + k_replacement + "name not found\""},
      {json{{"name\xed\xa0\x80", json::array({"\xf4\x90\x80\x80", 1})}},
       std::string("{\"name") + k_replacement + k_replacement + k_replacement + "\":[\"" + k_replacement +
           k_replacement + k_replacement + k_replacement + "\",1]}"},
      {json("quote \" and \\ and \n"), "\"quote \\\" and \\\\ and \\n\""},
  };
  for (const auto& c : cases) {
    // Valid multibyte text passes unchanged, and quotes, backslashes and newlines keep their usual
    // JSON escapes.
    const std::string text = answer_text(c.value);
    EXPECT_EQ(text, c.expected);
    EXPECT_NO_THROW({ const json back = json::parse(text); }) << text;
  }
}

}  // namespace
