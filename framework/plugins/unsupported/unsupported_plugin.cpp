/*
 * Stands in for a capability the platform lacks: a plugin created under the capability's name that
 * rejects every command it receives.
 */
#include "framework/plugins/unsupported/unsupported_plugin.h"

#include "framework/ipc/invoke.h"

namespace framework::plugins {
namespace {

class UnsupportedPlugin final : public runtime::Plugin {
 public:
  explicit UnsupportedPlugin(std::string capability) : capability_(std::move(capability)) {}

  std::string_view name() const override { return capability_; }

  bool invoke(runtime::AppHandle&, ipc::Invoke& invoke) override {
    invoke.responder->reject(capability_ + " is not supported on this platform");
    // Returning true marks the call as handled, since the rejection has already answered it.
    return true;
  }

 private:
  std::string capability_;
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_unsupported_plugin(std::string capability) {
  return std::make_unique<UnsupportedPlugin>(std::move(capability));
}

}  // namespace framework::plugins
