// Short descriptions of JSON values for the reasons that scope conversions give. Pure functions;
// safe for concurrent use.
#pragma once

#include <string>

#include "framework/base/json.h"

namespace framework::scope {

// "invalid type: <what the value is>, expected <expected>"
std::string invalid_type_text(const json& value, const std::string& expected);

// The text member `name` of an object: absent -> "missing field `<name>`", not a text -> an
// invalid-type reason.
const std::string* text_member(const json& object, const char* name, std::string& error);

}  // namespace framework::scope
