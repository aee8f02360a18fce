/*
 * Formats the reasons that scope conversions give for badly typed JSON, naming the value's kind
 * and, for scalars, its dumped text. Also looks up a required text member, reporting through
 * `error` why it could not be used.
 */
#include "framework/scope/json_text.h"

namespace framework::scope {

std::string invalid_type_text(const json& value, const std::string& expected) {
  std::string what;
  switch (value.type()) {
    case json::value_t::null: what = "null"; break;
    case json::value_t::boolean: what = "boolean `" + value.dump() + "`"; break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: what = "integer `" + value.dump() + "`"; break;
    case json::value_t::number_float: what = "floating point `" + value.dump() + "`"; break;
    // A string's dump already carries its quotes, so it gets no backticks, e.g. string "abc".
    case json::value_t::string: what = "string " + value.dump(); break;
    case json::value_t::array: what = "sequence"; break;
    case json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return "invalid type: " + what + ", expected " + expected;
}

const std::string* text_member(const json& object, const char* name, std::string& error) {
  const auto member = object.find(name);
  if (member == object.end()) {
    error = std::string("missing field `") + name + "`";
    return nullptr;
  }
  if (!member->is_string()) {
    error = invalid_type_text(*member, "a string");
    return nullptr;
  }
  // The pointer refers into `object` and is valid only while that object lives unchanged.
  return member->get_ptr<const std::string*>();
}

}  // namespace framework::scope
