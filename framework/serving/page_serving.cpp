/*
 * Turns an app-origin request into a response. serve_app_request strips the query, fragment and
 * origin; resolve_page_asset turns the path into an asset name, and find_asset tries the asset
 * table under several keys. Pages (keys ending in ".html") get their nonce placeholders filled and
 * a policy header built by page_policy before the content type is chosen.
 */
#include "framework/serving/page_serving.h"

#include <array>
#include <cstdio>

#include "framework/base/log.h"
#include "framework/base/percent_encoding.h"
#include "framework/serving/request_path.h"

namespace framework::serving {
namespace {

constexpr std::string_view k_log_target = "framework::manager";
constexpr std::string_view k_page_shell = "/index.html";
constexpr std::string_view k_not_found_prefix = "asset not found: ";

std::string quoted(std::string_view text) {
  // Escaped so that a crafted path cannot forge or break a log line.
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[12];
          std::snprintf(escape, sizeof escape, "\\u{%x}", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The asset's name within the origin: one trailing "/" removed, percent-decoded, read as UTF-8,
// the leading "/" dropped; the origin's root names the page shell.
std::string asset_name_of(std::string_view path) {
  // Examples: "/docs/" gives "docs", while "/" and "" both give "index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) return "index.html";
  return std::string(drop_first_code_point(decoded));
}

struct Found {
  std::string key;
  std::vector<std::uint8_t> body;
};

std::optional<Found> find_asset(const std::string& name, const assets::Assets& assets) {
  // For "about" the keys are those for "about", "about.html" and "about/index.html", then the page
  // shell as written, not through asset_key_for; the first hit wins, so any unknown path falls
  // back to the shell.
  const std::array<std::string, 4> candidates = {asset_key_for(name), asset_key_for(name + ".html"),
                                                 asset_key_for(name + "/index.html"), std::string(k_page_shell)};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (auto body = assets.get_asset(candidates[i])) return Found{candidates[i], std::move(*body)};
    // Checking the level first avoids building debug messages that would be dropped.
    if (!log::level_enabled(log::Level::Debug)) continue;
    if (i + 1 < candidates.size()) {
      log::debug(k_log_target, "asset " + quoted(candidates[i]) + " not found; trying " + quoted(candidates[i + 1]));
    } else {
      log::debug(k_log_target, "asset " + quoted(candidates[i]) + " not found");
    }
  }
  return std::nullopt;
}

std::string page_policy(std::string& page, const std::string& policy, const assets::Assets& assets,
                        std::string_view key) {
  PolicyMap map = PolicyMap::parse(policy);
  const std::vector<assets::CspHashRecord> records = assets.asset_csp_hashes(key);
  std::vector<std::string_view> scripts;
  std::vector<std::string_view> styles;
  for (const assets::CspHashRecord& record : records) {
    (record.kind == assets::CspHashKind::Style ? styles : scripts).push_back(record.text);
  }
  // Each call rewrites the page in place, replacing its placeholders with nonces, and adds sources
  // to the map before it is rendered.
  add_policy_sources(page, k_script_nonce_placeholder, map, "script-src", scripts);
  add_policy_sources(page, k_style_nonce_placeholder, map, "style-src", styles);
  return map.header();
}

}  // namespace

std::expected<ServedAsset, std::string> resolve_page_asset(std::string_view path, const ServingContext& context) {
  const std::string name = asset_name_of(path);
  std::optional<Found> found = context.assets ? find_asset(name, *context.assets) : std::nullopt;
  if (!found) {
    log::error(k_log_target, "AssetNotFound(" + quoted(name) + ")");
    return std::unexpected(std::string(k_not_found_prefix) + name);
  }

  ServedAsset served;
  // A page is read as UTF-8 with invalid bytes replaced, because its placeholders are found in the
  // text; other assets keep their bytes unchanged.
  if (found->key.size() >= 5 && found->key.ends_with(".html")) {
    std::string page = utf8_lossy(found->body);
    if (context.csp) served.csp = page_policy(page, *context.csp, *context.assets, found->key);
    served.body = bytes_of(page);
  } else {
    served.body = std::move(found->body);
  }
  // The type is judged from the asset name, not the key found: "about" answered by "about.html"
  // has no extension, so unless its body is sniffed it gets "text/html" as an unknown extension.
  served.content_type = content_type_for(served.body, name);
  return served;
}

AppResponse serve_app_request(const AppRequest& request, const ServingContext& context) {
  std::string_view url = request.url;
  url = url.substr(0, url.find_first_of("?#"));
  // A URL outside the origin resolves as the empty path, that is, as the page shell.
  const std::string_view path = url.starts_with(context.app_origin) ? url.substr(context.app_origin.size()) : "";

  auto served = resolve_page_asset(path, context);
  AppResponse response;
  if (!served) {
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", context.app_origin}};
    response.body = bytes_of(served.error());
    return response;
  }
  response.status = 200;
  response.headers = {{"Access-Control-Allow-Origin", context.app_origin}, {"Content-Type", served->content_type}};
  if (served->csp) response.headers.emplace_back("Content-Security-Policy", *served->csp);
  response.body = std::move(served->body);
  return response;
}

}  // namespace framework::serving
