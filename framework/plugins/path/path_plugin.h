// The path capability: base folders of the system and of the application, and text operations
// on POSIX paths ("/" separated). Main thread only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_path_plugin();

}  // namespace framework::plugins
