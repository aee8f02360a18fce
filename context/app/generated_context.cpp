#include "context/app/generated_context.h"

#include <stdexcept>

#include "context/acl/launcher_acl.h"
#include "context/app/default_icon.h"
#include "context/assets/embedded_assets.h"
#include "context/build_settings.h"
#include "framework/acl/command_authority.h"

namespace context {
namespace {

using framework::context::AppContext;
using framework::context::ContextConfig;
using framework::context::PackageInfo;
using framework::context::SemVer;
using framework::context::Url;
using framework::context::WindowConfig;

constexpr char k_product_name[] = "torvilauncher";
constexpr char k_version[] = "1.1.1";
constexpr char k_identifier[] = "torvilauncher";

// A constant that fails to parse is a build defect: it ends the context thread abnormally.
template <class T>
T unwrap(std::expected<T, std::string> value) {
  if (!value) throw std::runtime_error("called `Result::unwrap()` on an `Err` value: " + value.error());
  return std::move(*value);
}

std::string https(std::string_view host) { return "https://" + std::string(host); }
std::string https_any(std::string_view domain) { return "https://*." + std::string(domain); }
std::string wss_any(std::string_view domain) { return "wss://*." + std::string(domain); }

WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = "Torvi Launcher";
  window.width = 1274.0;
  window.height = 720.0;
  window.create = true;
  window.center = true;
  window.resizable = false;
  window.maximizable = true;
  window.minimizable = true;
  window.closable = true;
  window.decorations = false;
  window.transparent = true;
  window.shadow = true;
  window.focus = true;
  window.visible = true;
  window.fullscreen = false;
  window.maximized = false;
  window.drag_drop_enabled = true;
  window.devtools = false;
  // Every remaining flag stays false: the web view keeps its data between runs and the app's
  // own origin uses the http-style form of its scheme.
  return window;
}

}  // namespace

std::string content_security_policy() {
  using namespace settings;
  const std::string connect_sources[] = {
      https(k_makerDomain),        https_any(k_makerDomain),      https(k_networkDomain),
      https_any(k_networkDomain),  https_any(k_foundationDomain), https_any(k_walletLoginDomain),
      wss_any(k_networkDomain),    wss_any(k_foundationDomain),   https_any(k_videoDomain),
      https(k_videoShortHost),     https(k_storeHost),            https_any(k_collectionDomain),
      https(k_socialHost),
  };
  std::string connect = "connect-src 'self'";
  for (const auto& source : connect_sources) connect += " " + source;
  return "default-src 'self'; " + connect + "; img-src 'self' data:; style-src 'self' 'unsafe-inline'; " +
         "script-src 'self' 'unsafe-eval'; frame-src " + https_any(k_videoDomain) + " " + https(k_videoShortHost);
}

AppContext build_generated_context() {
  ContextConfig config;
  // 1. Identity.
  config.product_name = k_product_name;
  config.version = k_version;
  config.identifier = k_identifier;
  // 2-3. The window, the security section and the app section.
  config.app.windows.push_back(main_window());
  config.app.security.csp = content_security_policy();
  config.app.with_global_api = false;
  // 4. Build section: the development server is parsed but never used by the running launcher.
  config.build.dev_url = unwrap(Url::parse("http://" + std::string(settings::k_devHost) + ":1420/"));
  config.build.frontend_dist = "../dist";
  // 5. Bundle icons.
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  // 6. Plugin settings: the update feed and the key its downloads are verified against.
  framework::ordered_json updater = framework::ordered_json::object();
  updater["endpoints"] = framework::ordered_json::array({https(settings::k_apiHost) + "/v1/launcher-latest"});
  updater["pubkey"] = settings::k_updaterPubkey;
  config.plugins.emplace("updater", std::move(updater));

  // 7-8. The configuration, then the page table's object.
  AppContext context;
  context.config = std::move(config);
  context.assets = make_embedded_assets();
  // 9. Package information.
  context.package_info = PackageInfo{k_product_name, unwrap(SemVer::parse(k_version)), "you", "A Torvi App",
                                     k_product_name};
  // 10-11. Catalogue, grants and scopes, turned into the command authority.
  context.authority = framework::acl::build_command_authority(
      build_permission_catalogue(), build_resolved_acl(), framework::system::PathResolver(k_identifier));
  // 12. The default window icon refers to the constant pixels; nothing is copied.
  context.default_window_icon = {std::span<const std::uint8_t>(k_default_icon_rgba), k_default_icon_size,
                                 k_default_icon_size};
  return context;
}

AppContext context_thread_main() { return build_generated_context(); }

}  // namespace context
