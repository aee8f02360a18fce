// The window capability: the granted queries of a native window, closing it and the maximise
// toggle, all through the application's WindowHandle. Main thread only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_window_plugin();

}  // namespace framework::plugins
