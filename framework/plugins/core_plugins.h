// The capabilities of the framework itself and of the standard set an application registers.
// The framework registers make_core_plugins() on its own; an application picks from the rest.
// Factories may be called from any thread; the plugins they make are used on the main thread.
#pragma once

#include <memory>
#include <vector>

#include "framework/plugins/dialog/dialog_plugin.h"
#include "framework/plugins/fs/fs_plugin.h"
#include "framework/plugins/http/http_plugin.h"
#include "framework/plugins/opener/opener_plugin.h"
#include "framework/plugins/os/os_plugin.h"
#include "framework/plugins/process/process_plugin.h"
#include "framework/plugins/updater/updater_plugin.h"
#include "framework/runtime/plugin.h"

namespace framework::plugins {

// window, path, event, app, webview, resources, menu, tray, image.
std::vector<std::unique_ptr<runtime::Plugin>> make_core_plugins();

}  // namespace framework::plugins
