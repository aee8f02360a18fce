// The page bridge: the script injected at the start of every document of the window's top
// frame, which carries the invoke key and gives the page window.__TORVI_BRIDGE__. Plain function.
#pragma once

#include <string>
#include <string_view>

namespace framework::ipc {

struct BridgeSettings {
  std::string invoke_key;
  std::string protocol_base;  // e.g. "ipc://localhost/"
  std::string channel_function;  // the window property that holds the message channel's function
  std::string window_label;
  std::string webview_label;
};

std::string bridge_script(const BridgeSettings& settings);

}  // namespace framework::ipc
