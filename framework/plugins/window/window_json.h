// JSON forms of window geometry and monitors as the page reads them. Plain functions; safe for
// concurrent use.
#pragma once

#include <optional>

#include "framework/base/json.h"
#include "framework/runtime/app_handle.h"

namespace framework::plugins {

json position_json(const runtime::Position& position);
json size_json(const runtime::Size& size);
json monitor_json(const std::optional<runtime::Monitor>& monitor);

}  // namespace framework::plugins
