// The opener capability: hands addresses and files to the desktop's default programs (or a
// named one), within the opener scopes. With link interception on, its page script turns clicks
// on external links that would open a new tab into `open_url` calls. Main thread only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_opener_plugin(bool intercept_links);

}  // namespace framework::plugins
