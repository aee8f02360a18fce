/*
 * Answers the page's window commands. Each command finds its target window from an optional label,
 * then reads a property or acts on it, and returns the result as JSON. Most queries are stamped
 * out by one macro around the shared query helper. The command table maps each command name to its
 * handler, and the plugin's invoke dispatches through that table. All work goes through the
 * application's WindowHandle interface.
 */
#include "framework/plugins/window/window_plugin.h"

#include "framework/plugins/common/command_table.h"
#include "framework/plugins/window/window_json.h"

namespace framework::plugins {
namespace {

using runtime::WindowHandle;

// The window named by `label`, or the sender's own window when the page names none.
std::expected<WindowHandle*, std::string> target_window(runtime::AppHandle& app, const ipc::Invoke& invoke) {
  // A label argument of the wrong type fails the call here, before any window lookup.
  auto label = read_optional_string(invoke, "label");
  if (!label) return std::unexpected(label.error());
  std::string name = label->value_or(invoke.window_label);
  WindowHandle* window = app.window(name);
  // An unknown label fails with "window not found" rather than reaching a handler with a null
  // window.
  if (window == nullptr) return std::unexpected("window not found");
  return window;
}

template <class Query>
CommandResult query(runtime::AppHandle& app, ipc::Invoke& invoke, Query read) {
  // Every query shares this lookup and its error path, and `read` runs only once a window was
  // found.
  auto window = target_window(app, invoke);
  if (!window) return std::unexpected(window.error());
  return json_response(read(**window));
}

// Expands to a handler named `command`; inside `expression` the window is called `window`. The
// explicit json return type lets bool, double, string and JSON results share one form.
#define TORVI_WINDOW_QUERY(command, expression)                                              \
  CommandResult command(runtime::AppHandle& app, ipc::Invoke& invoke) {                      \
    return query(app, invoke, [](WindowHandle& window) -> json { return expression; });      \
  }

// For example, is_fullscreen answers true or false, and theme answers the text that
// WindowHandle::theme gives.
TORVI_WINDOW_QUERY(is_fullscreen, window.is_fullscreen())
TORVI_WINDOW_QUERY(is_minimized, window.is_minimized())
TORVI_WINDOW_QUERY(is_maximized, window.is_maximized())
TORVI_WINDOW_QUERY(is_focused, window.is_focused())
TORVI_WINDOW_QUERY(is_decorated, window.is_decorated())
TORVI_WINDOW_QUERY(is_resizable, window.is_resizable())
TORVI_WINDOW_QUERY(is_maximizable, window.is_maximizable())
TORVI_WINDOW_QUERY(is_minimizable, window.is_minimizable())
TORVI_WINDOW_QUERY(is_closable, window.is_closable())
TORVI_WINDOW_QUERY(is_visible, window.is_visible())
TORVI_WINDOW_QUERY(is_enabled, window.is_enabled())
TORVI_WINDOW_QUERY(inner_position, position_json(window.inner_position()))
TORVI_WINDOW_QUERY(outer_position, position_json(window.outer_position()))
TORVI_WINDOW_QUERY(inner_size, size_json(window.inner_size()))
TORVI_WINDOW_QUERY(outer_size, size_json(window.outer_size()))
TORVI_WINDOW_QUERY(scale_factor, window.scale_factor())
TORVI_WINDOW_QUERY(title, window.title())
TORVI_WINDOW_QUERY(theme, window.theme())
TORVI_WINDOW_QUERY(current_monitor, monitor_json(window.current_monitor()))
TORVI_WINDOW_QUERY(primary_monitor, monitor_json(window.primary_monitor()))
TORVI_WINDOW_QUERY(cursor_position, position_json(window.cursor_position()))

#undef TORVI_WINDOW_QUERY

CommandResult available_monitors(runtime::AppHandle& app, ipc::Invoke& invoke) {
  // One monitor object per entry, in the backend's order; an empty list from the backend yields
  // [].
  return query(app, invoke, [](WindowHandle& window) {
    json list = json::array();
    for (const auto& monitor : window.available_monitors()) list.push_back(monitor_json(monitor));
    return list;
  });
}

CommandResult monitor_from_point(runtime::AppHandle& app, ipc::Invoke& invoke) {
  // The coordinates are read before the window lookup, so an unreadable x or y fails the call even
  // when the label is also unknown.
  auto x = read_number_argument(invoke, "x");
  if (!x) return std::unexpected(x.error());
  auto y = read_number_argument(invoke, "y");
  if (!y) return std::unexpected(y.error());
  // query calls the lambda before it returns, so the captured references to x and y stay valid.
  return query(app, invoke, [&](WindowHandle& window) { return monitor_json(window.monitor_from_point(*x, *y)); });
}

CommandResult get_all_windows(runtime::AppHandle& app, ipc::Invoke&) {
  json labels = json::array();
  // Labels come in the order app.windows() returns them, and no label argument is read.
  for (WindowHandle* window : app.windows()) labels.push_back(window->label());
  return json_response(std::move(labels));
}

CommandResult internal_toggle_maximize(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto window = target_window(app, invoke);
  if (!window) return std::unexpected(window.error());
  // A window that may not be maximised ignores the toggle instead of failing the page's call.
  if ((*window)->is_resizable() && (*window)->is_maximizable()) (*window)->toggle_maximize();
  // Answers null whether or not the toggle happened, so the page cannot tell the two apart.
  return json_response(nullptr);
}

CommandResult close(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto window = target_window(app, invoke);
  if (!window) return std::unexpected(window.error());
  (*window)->close();
  // Answers null once the window has been asked to close.
  return json_response(nullptr);
}

// Pairs each command name the page sends with its handler; every handler defined above appears
// exactly once.
constexpr CommandEntry k_commands[] = {
    {"is_fullscreen", is_fullscreen},
    {"is_minimized", is_minimized},
    {"is_maximized", is_maximized},
    {"is_focused", is_focused},
    {"is_decorated", is_decorated},
    {"is_resizable", is_resizable},
    {"is_maximizable", is_maximizable},
    {"is_minimizable", is_minimizable},
    {"is_closable", is_closable},
    {"is_visible", is_visible},
    {"is_enabled", is_enabled},
    {"inner_position", inner_position},
    {"outer_position", outer_position},
    {"inner_size", inner_size},
    {"outer_size", outer_size},
    {"scale_factor", scale_factor},
    {"title", title},
    {"theme", theme},
    {"current_monitor", current_monitor},
    {"primary_monitor", primary_monitor},
    {"available_monitors", available_monitors},
    {"monitor_from_point", monitor_from_point},
    {"cursor_position", cursor_position},
    {"get_all_windows", get_all_windows},
    {"internal_toggle_maximize", internal_toggle_maximize},
    {"close", close},
};

class WindowPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "window"; }
  // The bool result comes straight from dispatch over k_commands.
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }
};

}  // namespace

// Each call makes a fresh plugin, which holds no state of its own.
std::unique_ptr<runtime::Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace framework::plugins
