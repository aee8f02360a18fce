/*
 * Turns the updater's configuration entry into UpdaterSettings, stopping at the first fault with a
 * message. Endpoints are checked in list order, and each must parse and use https. The public key
 * is optional.
 */
#include "framework/plugins/updater/updater_settings.h"

namespace framework::plugins {

std::expected<UpdaterSettings, std::string> parse_updater_settings(const json& settings) {
  // A null entry passes this check only so that it fails just below with the no-endpoints message
  // instead of a shape error.
  if (!settings.is_null() && !settings.is_object()) return std::unexpected("the updater settings must be an object");
  UpdaterSettings parsed;
  const json* endpoints = nullptr;
  if (settings.is_object()) {
    auto found = settings.find("endpoints");
    if (found != settings.end() && !found->is_null()) endpoints = &*found;
  }
  // Absent, null and empty endpoints all give k_updater_no_endpoints; for example, {"endpoints":
  // []} fails here before its type is checked.
  if (endpoints == nullptr || (endpoints->is_array() && endpoints->empty())) {
    return std::unexpected(std::string(k_updater_no_endpoints));
  }
  if (!endpoints->is_array()) return std::unexpected("the updater endpoints must be a list of URLs");
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return std::unexpected("an updater endpoint must be a URL text");
    auto url = context::Url::parse(endpoint.get<std::string>());
    if (!url) return std::unexpected("invalid updater endpoint `" + endpoint.get<std::string>() + "`: " + url.error());
    // The scheme must equal "https" as the URL parser returns it; one http endpoint fails the
    // whole parse, not just that entry.
    if (url->scheme != "https") return std::unexpected(std::string(k_updater_insecure_endpoint));
    parsed.endpoints.push_back(endpoint.get<std::string>());
  }
  // Reached only for an object, since a null entry has already returned above; a missing or null
  // key leaves pubkey empty.
  auto pubkey = settings.find("pubkey");
  if (pubkey != settings.end() && !pubkey->is_null()) {
    if (!pubkey->is_string()) return std::unexpected("the updater public key must be a text");
    parsed.pubkey = pubkey->get<std::string>();
  }
  return parsed;
}

}  // namespace framework::plugins
