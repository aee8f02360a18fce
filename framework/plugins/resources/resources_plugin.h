// The resources capability: closing an object the page holds by resource id. Main thread only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_resources_plugin();

}  // namespace framework::plugins
