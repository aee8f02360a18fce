#include "framework/plugins/updater/updater_plugin.h"

#include <array>

#include "framework/plugins/updater/updater_settings.h"

namespace framework::plugins {
namespace {

constexpr std::array<std::string_view, 4> k_commands = {"check", "download", "download_and_install", "install"};

class UpdaterPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  std::expected<void, std::string> initialize(runtime::AppHandle&, const json& settings) override {
    auto parsed = parse_updater_settings(settings);
    if (!parsed) return std::unexpected(parsed.error());
    settings_ = std::move(*parsed);
    return {};
  }

  bool invoke(runtime::AppHandle&, ipc::Invoke& invoke) override {
    for (auto command : k_commands) {
      if (command == invoke.command) {
        invoke.responder->reject(std::string(k_updater_unavailable));
        return true;
      }
    }
    return false;
  }

 private:
  UpdaterSettings settings_;
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace framework::plugins
