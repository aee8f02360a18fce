// Messages sent on page channels and not yet pulled by the page. The page pulls them with the
// channel-fetch command, which bypasses the grants. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/base/json.h"
#include "framework/ipc/invoke.h"

namespace framework::ipc {

// The key of the command through which the page pulls a channel's messages.
inline constexpr char k_channel_fetch_command[] = "plugin:__channel__|fetch";

class ChannelStore {
 public:
  static ChannelStore& instance();

  void push(std::uint32_t channel, std::uint64_t index, InvokeResponse message);

  // The channel's pending messages in the order they were sent, each as {"index", "message"}
  // (bytes travel as {"bytes": [...]}, which channels rarely carry); removes them.
  json take(std::uint32_t channel);

 private:
  std::map<std::uint32_t, std::map<std::uint64_t, InvokeResponse>> pending_;
};

}  // namespace framework::ipc
