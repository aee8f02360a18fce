// The event capability: the page's listeners by event name, and emission to them. A listener
// is the page callback id it registered; delivery runs that callback in the listener's web view
// with {event, id, payload}. Main thread only.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_event_plugin();

}  // namespace framework::plugins
