// The application definition a program hands to the framework's run: configuration, package
// information, the default window icon, the page content and the command authority. Built once
// on a start-up thread, then moved to the framework and never changed; safe to read from any
// thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/assets/assets.h"
#include "framework/base/json.h"
#include "framework/context/semver.h"
#include "framework/context/url.h"

namespace framework::acl {
class CommandAuthority;
}

namespace framework::context {

struct WindowConfig {
  std::string label;
  std::string url;  // app-relative page address
  std::string title;
  double width = 800.0;
  double height = 600.0;
  bool create = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool focus = true;
  bool visible = true;
  bool fullscreen = false;
  bool maximized = false;
  bool drag_drop_enabled = true;
  std::optional<bool> devtools;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // Left unset by most applications; the framework's behaviour for an absent value applies.
  std::optional<double> x, y, min_width, min_height, max_width, max_height;
  std::optional<std::string> user_agent, theme, background_color, proxy_url;
};

struct SecurityConfig {
  std::optional<std::string> csp;  // the policy text, directives joined by "; "
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  bool asset_protocol_enabled = false;
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_api = false;
};

struct BuildConfig {
  std::optional<Url> dev_url;
  std::string frontend_dist;  // a folder (not a URL): pages come from the app's own origin
};

struct BundleConfig {
  std::vector<std::string> icons;
};

struct ContextConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  // Capability name -> its settings; random-keyed hashing is not observable, so an ordered map.
  std::map<std::string, ordered_json> plugins;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// 8-bit RGBA rows from the top; the pixels stay in the program's read-only data.
struct Icon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  ContextConfig config;
  PackageInfo package_info;
  Icon default_window_icon;
  std::unique_ptr<assets::Assets> assets;
  // Shared so that holders of the context need not see the authority's definition.
  std::shared_ptr<acl::CommandAuthority> authority;
};

}  // namespace framework::context
