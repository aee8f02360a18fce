// Scripts the host runs in the page to call back into it: a registered callback by id, and the
// ordered delivery of channel messages. Plain functions; safe for concurrent use.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/base/json.h"
#include "framework/ipc/invoke.h"
#include "framework/runtime/app_handle.h"

namespace framework::ipc {

// A script that calls the page callback `callback_id` (registered with the bridge's
// transformCallback) with `payload`.
std::string callback_script(std::uint32_t callback_id, const json& payload);

// A page channel: the page passes "__CHANNEL__:<id>" where a command takes a channel; the host
// sends messages that the page receives in the order they were sent. Copies share one message
// counter. send() is safe to call from any thread (it posts to the main thread).
class Channel {
 public:
  static std::optional<Channel> from_argument(const json& value);

  std::uint32_t id() const { return id_; }
  void send(runtime::AppHandle& app, const std::string& webview_label, InvokeResponse message) const;

 private:
  explicit Channel(std::uint32_t id);
  std::uint32_t id_;
  std::shared_ptr<std::atomic<std::uint64_t>> next_index_;
};

}  // namespace framework::ipc
