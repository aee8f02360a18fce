/*
 * Reads named arguments from a call's JSON body and builds the error texts the page gets when an
 * argument is missing, has the wrong type or was sent as bytes. All of them take the form "invalid
 * args `key` for command `cmd`: detail".
 */
#include "framework/ipc/invoke.h"

namespace framework::ipc {

std::string invalid_args_text(const std::string& key, const std::string& command, const std::string& detail) {
  return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string \"" + value.get<std::string>() + "\"";
    case json::value_t::array:
    // Binary values are described as sequences, the same as arrays.
    case json::value_t::binary: return "sequence";
    case json::value_t::object: return "map";
    // A discarded value is reported the same way as null.
    case json::value_t::discarded: return "null";
  }
  return "null";
}

// The returned pointer refers into invoke.body and stays valid only while that body is unchanged.
// A body that is not an object, such as an array or null, reports the key as missing.
std::expected<const json*, std::string> argument(const Invoke& invoke, const std::string& key) {
  if (std::holds_alternative<Bytes>(invoke.body)) {
    return std::unexpected(invalid_args_text(key, invoke.command,
                                             "command " + invoke.command + " expected a value for key " + key +
                                                 " but the IPC call used a bytes payload"));
  }
  const json& body = std::get<json>(invoke.body);
  if (body.is_object()) {
    auto found = body.find(key);
    if (found != body.end()) return &*found;
  }
  return std::unexpected(
      invalid_args_text(key, invoke.command, "command " + invoke.command + " missing required key " + key));
}

std::expected<std::string, std::string> read_string_argument(const Invoke& invoke, const std::string& key,
                                                             std::string_view expected) {
  auto value = argument(invoke, key);
  if (!value) return std::unexpected(value.error());
  // For a command named read with body {"path": 3} and expected "a string", the text is "invalid
  // args `path` for command `read`: invalid type: integer `3`, expected a string".
  if (!(*value)->is_string()) {
    return std::unexpected(invalid_args_text(
        key, invoke.command, "invalid type: " + describe_json_value(**value) + ", expected " + std::string(expected)));
  }
  return (*value)->get<std::string>();
}

}  // namespace framework::ipc
