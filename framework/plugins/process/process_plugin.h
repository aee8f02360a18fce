// The process capability: ending the program with an exit code, or restarting it. Main thread
// only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_process_plugin();

}  // namespace framework::plugins
