/*
 * Builds the framework's built-in plugin list: six capability factories, then three placeholders
 * from make_unsupported_plugin for menu, tray and image. Each call returns a fresh vector of newly
 * owned plugins, in the order pushed here.
 */
#include "framework/plugins/core_plugins.h"

#include "framework/plugins/app/app_plugin.h"
#include "framework/plugins/event/event_plugin.h"
#include "framework/plugins/path/path_plugin.h"
#include "framework/plugins/resources/resources_plugin.h"
#include "framework/plugins/unsupported/unsupported_plugin.h"
#include "framework/plugins/webview/webview_plugin.h"
#include "framework/plugins/window/window_plugin.h"

namespace framework::plugins {

std::vector<std::unique_ptr<runtime::Plugin>> make_core_plugins() {
  std::vector<std::unique_ptr<runtime::Plugin>> plugins;
  plugins.push_back(make_window_plugin());
  plugins.push_back(make_path_plugin());
  plugins.push_back(make_event_plugin());
  plugins.push_back(make_app_plugin());
  plugins.push_back(make_webview_plugin());
  plugins.push_back(make_resources_plugin());
  plugins.push_back(make_unsupported_plugin("menu"));
  plugins.push_back(make_unsupported_plugin("tray"));
  plugins.push_back(make_unsupported_plugin("image"));
  return plugins;
}

}  // namespace framework::plugins
