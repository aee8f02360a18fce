// The os capability: facts about the operating system, as commands and as a read-only,
// non-enumerable page global `__TORVI_OS__` set before the page's own scripts run.
// Main thread only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_os_plugin();

}  // namespace framework::plugins
