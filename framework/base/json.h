// The JSON types used across the framework: `json` keeps members in byte order of their names,
// `ordered_json` keeps them in insertion order (wherever member order is observable).
#pragma once

#include <nlohmann/json.hpp>

namespace framework {
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
}  // namespace framework
