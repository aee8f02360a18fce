#include "framework/plugins/webview/webview_plugin.h"

#include "framework/plugins/common/command_table.h"
#include "framework/plugins/window/window_json.h"

namespace framework::plugins {
namespace {

// Each window holds one web view that fills it and carries the window's label.
std::expected<runtime::WindowHandle*, std::string> webview_window(runtime::AppHandle& app, const ipc::Invoke& invoke) {
  auto label = read_optional_string(invoke, "label");
  if (!label) return std::unexpected(label.error());
  runtime::WindowHandle* window = app.window(label->value_or(invoke.webview_label));
  if (window == nullptr) return std::unexpected("webview not found");
  return window;
}

CommandResult get_all_webviews(runtime::AppHandle& app, ipc::Invoke&) {
  json list = json::array();
  for (runtime::WindowHandle* window : app.windows()) {
    list.push_back(json{{"windowLabel", window->label()}, {"label", window->label()}});
  }
  return json_response(std::move(list));
}

CommandResult webview_position(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto window = webview_window(app, invoke);
  if (!window) return std::unexpected(window.error());
  // The view starts at the window's client area, so its position within it is the origin.
  return json_response(position_json(runtime::Position{}));
}

CommandResult webview_size(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto window = webview_window(app, invoke);
  if (!window) return std::unexpected(window.error());
  return json_response(size_json((*window)->inner_size()));
}

CommandResult internal_toggle_devtools(runtime::AppHandle&, ipc::Invoke&) {
  // Developer tools are never enabled in this framework's web views; the toggle does nothing.
  return json_response(nullptr);
}

constexpr CommandEntry k_commands[] = {
    {"get_all_webviews", get_all_webviews},
    {"webview_position", webview_position},
    {"webview_size", webview_size},
    {"internal_toggle_devtools", internal_toggle_devtools},
};

class WebviewPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}  // namespace framework::plugins
