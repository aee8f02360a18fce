// The update capability: `check` asks the configured feed for a newer release; `download`
// fetches and verifies it, `install` puts a downloaded update in place of the running launcher,
// and `download_and_install` does both. Progress reaches the page through the `onEvent`
// channel. Network and disk work runs on the capability's workers; commands and answers run on
// the main thread. After an install the application restarts as the new launcher, and the
// page's call is never answered.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

inline constexpr std::string_view k_updater_busy = "An update is already being downloaded or installed";
inline constexpr std::string_view k_updater_not_downloaded = "The update has not been downloaded yet";

// Installs over the running executable (its path as taken at start-up).
std::unique_ptr<runtime::Plugin> make_updater_plugin();
// Installs over `executable` instead, which must be an absolute path.
std::unique_ptr<runtime::Plugin> make_updater_plugin(std::filesystem::path executable);

}  // namespace framework::plugins
