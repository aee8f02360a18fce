// Capabilities that this platform layer does not provide (menus, tray icons, images): every
// command fails with "<capability> is not supported on this platform". Main thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_unsupported_plugin(std::string capability);

}  // namespace framework::plugins
