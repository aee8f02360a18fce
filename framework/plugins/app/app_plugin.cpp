#include "framework/plugins/app/app_plugin.h"

#include "framework/plugins/common/command_table.h"

namespace framework::plugins {
namespace {

CommandResult name(runtime::AppHandle& app, ipc::Invoke&) {
  return json_response(app.context().package_info.name);
}

CommandResult version(runtime::AppHandle& app, ipc::Invoke&) {
  return json_response(app.context().package_info.version.to_string());
}

CommandResult framework_version(runtime::AppHandle&, ipc::Invoke&) {
  return json_response(std::string(k_framework_version));
}

// app_hide, app_show, default_window_icon and set_app_theme are left out: nothing grants them,
// and "Command ... not found" is the honest answer for what this platform layer does not do.
constexpr CommandEntry k_commands[] = {
    {"name", name},
    {"version", version},
    {"framework_version", framework_version},
};

class AppPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace framework::plugins
