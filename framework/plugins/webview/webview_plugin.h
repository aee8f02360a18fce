// The webview capability: the web views there are (one filling each window) with their
// position and size; developer tools stay off. Main thread only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_webview_plugin();

}  // namespace framework::plugins
