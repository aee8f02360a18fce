// Admission and dispatch of page messages: the invoke key, the origin, the grants, then the
// capability or the host's command handler. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "framework/ipc/invoke.h"
#include "framework/ipc/origin_policy.h"
#include "framework/ipc/page_message.h"
#include "framework/ipc/plugin_registry.h"
#include "framework/runtime/app_handle.h"

namespace framework::ipc {

// The host's command handler: answers and returns true for its own commands, returns false
// (leaving the request untouched) for names it does not have.
using InvokeHandler = std::function<bool(Invoke&)>;

// Where a message came from, as the web view reports it (never as the page claims it).
struct MessageSource {
  std::string url;
  std::string window_label;
  std::string webview_label;
};

class Dispatcher {
 public:
  Dispatcher(runtime::AppHandle& app, const PluginRegistry& plugins, InvokeHandler handler, std::string invoke_key,
             OriginPolicy origins);

  // Runs one message through admission and dispatch. `respond` is called exactly once, now or
  // later, unless the message is dropped (wrong invoke key), in which case it is never called.
  void handle(PageMessage message, const MessageSource& source, Responder::Sink respond);

  const std::string& invoke_key() const { return invoke_key_; }

 private:
  runtime::AppHandle& app_;
  const PluginRegistry& plugins_;
  InvokeHandler handler_;
  std::string invoke_key_;
  OriginPolicy origins_;
};

}  // namespace framework::ipc
