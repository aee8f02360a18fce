// The update capability's settings, read from its entry of the application's plugin
// configuration: the feed endpoints (https only) and the public key. Plain values and
// functions; safe for concurrent use.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "framework/base/json.h"
#include "framework/context/url.h"

namespace framework::plugins {

struct UpdaterSettings {
  // As configured: each parses as an https URL, and may hold the placeholders that the check
  // fills in ({{current_version}}, {{target}}, {{arch}}).
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
};

inline constexpr std::string_view k_updater_no_endpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view k_updater_insecure_endpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Fails with k_updater_no_endpoints when `endpoints` is absent or empty, with
// k_updater_insecure_endpoint for an endpoint that is not https, and with a description of the
// fault for a value of the wrong shape.
std::expected<UpdaterSettings, std::string> parse_updater_settings(const json& settings);

}  // namespace framework::plugins
