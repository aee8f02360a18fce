// The page-to-host command channel's values: what a command receives and how it answers.
// Requests and responders are created and answered on the main thread; a responder may be
// moved to a worker and answered there (the answer is marshalled back to the main thread by
// whoever created it).
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/base/json.h"

namespace framework::acl {
struct ResolvedCommand;
}

namespace framework::ipc {

using Bytes = std::vector<std::uint8_t>;

// A request body: a JSON value (the arguments object) or raw bytes.
using InvokeBody = std::variant<json, Bytes>;

// An answer: a JSON value, or raw bytes that reach the page as an ArrayBuffer.
using InvokeResponse = std::variant<json, Bytes>;

// Answers one request exactly once; later calls are ignored.
class Responder {
 public:
  using Sink = std::function<void(bool ok, InvokeResponse value)>;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}

  void resolve(InvokeResponse value) { respond(true, std::move(value)); }
  void reject(json value) { respond(false, InvokeResponse(std::move(value))); }
  void reject(std::string text) { reject(json(std::move(text))); }
  bool answered() const { return answered_; }

 private:
  void respond(bool ok, InvokeResponse value) {
    if (answered_) return;
    answered_ = true;
    sink_(ok, std::move(value));
  }
  Sink sink_;
  bool answered_ = false;
};

// One command as its handler sees it.
struct Invoke {
  std::string command;  // the host command's name, or a capability's bare command name
  InvokeBody body;
  std::map<std::string, std::string> headers;  // extra request headers, names in lower case
  std::string url;                             // the sending page's URL
  std::string window_label;
  std::string webview_label;
  // The grants that admitted a capability command, in their stored order (empty for host commands).
  // Pointers into the command authority, which lives as long as the process.
  std::vector<const acl::ResolvedCommand*> acl;
  std::shared_ptr<Responder> responder;
};

// Reading arguments out of the body, with the channel's failure texts:
// "invalid args `<key>` for command `<command>`: <detail>".

// The argument `key` (present, of any type), or the failure text for a bytes payload or a
// missing key.
std::expected<const json*, std::string> argument(const Invoke& invoke, const std::string& key);

// Describes a JSON value the way argument errors do: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const json& value);

std::string invalid_args_text(const std::string& key, const std::string& command, const std::string& detail);

// The text argument `key`, or the failure text; `expected` names the wanted type in the detail
// ("a string", or "a borrowed string" where the command borrows it).
std::expected<std::string, std::string> read_string_argument(const Invoke& invoke, const std::string& key,
                                                             std::string_view expected = "a string");

}  // namespace framework::ipc
