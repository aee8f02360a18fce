// A capability: a named set of commands the page may call as "plugin:<name>|<command>", with an
// optional script run at the start of every document. Main thread only, except where a plugin
// hands work to its own threads.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "framework/base/json.h"
#include "framework/ipc/invoke.h"

namespace framework::runtime {

class AppHandle;

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;

  // Script injected at document start into the window's top frame only; empty for none.
  virtual std::string page_script() const { return {}; }

  // Called once while the application is built, in registration order, with the plugin's entry
  // of the context's plugin settings (null when it has none). An error aborts the run.
  virtual std::expected<void, std::string> initialize(AppHandle& app, const json& settings) {
    (void)app;
    (void)settings;
    return {};
  }

  // Runs one admitted command. Returns false, leaving the request untouched, when the plugin
  // has no command of that name; otherwise the request is (or will be) answered exactly once.
  virtual bool invoke(AppHandle& app, ipc::Invoke& invoke) = 0;
};

}  // namespace framework::runtime
