/*
 * Gives the page one command, close, which releases the app resource that the page knows by its
 * numeric id.
 */
#include "framework/plugins/resources/resources_plugin.h"

#include "framework/plugins/common/command_table.h"

namespace framework::plugins {
namespace {

CommandResult close(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto rid = read_u32_argument(invoke, "rid");
  if (!rid) return std::unexpected(rid.error());
  // An id that the resource table does not close, for instance one already closed, rejects the
  // call naming that id.
  if (!app.resources().close(*rid)) return std::unexpected("resource id " + std::to_string(*rid) + " is invalid");
  return json_response(nullptr);
}

constexpr CommandEntry k_commands[] = {{"close", close}};

class ResourcesPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_resources_plugin() { return std::make_unique<ResourcesPlugin>(); }

}  // namespace framework::plugins
