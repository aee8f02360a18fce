// The dialog capability: message, ask and confirm dialogs answering the user's choice, and
// file pickers whose picks join the file capability's own scope. Its page script reroutes the
// page's alert (not waited for) and confirm (now a promise of the choice) to these dialogs.
// Main thread only; the dialogs answer through the application's Dialogs.
#pragma once

#include <memory>

#include "framework/plugins/fs/fs_own_scope.h"
#include "framework/runtime/plugin.h"

namespace framework::plugins {

// `fs_scope` receives every picked file and folder.
std::unique_ptr<runtime::Plugin> make_dialog_plugin(std::shared_ptr<FsOwnScope> fs_scope);
// With the shared standard own scope of the file capability.
std::unique_ptr<runtime::Plugin> make_dialog_plugin();

}  // namespace framework::plugins
