// The app capability: the application's name and version and the framework's own version.
// Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

// The version of this framework, answered by `framework_version`.
inline constexpr std::string_view k_framework_version = "1.0.0";

std::unique_ptr<runtime::Plugin> make_app_plugin();

}  // namespace framework::plugins
