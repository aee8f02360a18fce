// The update capability. It validates and keeps its settings when the application is built;
// checking, downloading and installing updates are not available in this build yet, and each
// of those commands fails with k_updater_unavailable. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

inline constexpr std::string_view k_updater_unavailable = "the updater is not available in this build";

std::unique_ptr<runtime::Plugin> make_updater_plugin();

}  // namespace framework::plugins
