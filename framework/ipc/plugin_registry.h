// The registered capabilities, in registration order, looked up by name. The lookup takes its
// own lock; plugins are added before the application runs.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "framework/runtime/plugin.h"

namespace framework::ipc {

class PluginRegistry {
 public:
  void add(std::unique_ptr<runtime::Plugin> plugin);
  runtime::Plugin* find(std::string_view name) const;
  // In registration order.
  std::vector<runtime::Plugin*> plugins() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<runtime::Plugin>> plugins_;
};

}  // namespace framework::ipc
