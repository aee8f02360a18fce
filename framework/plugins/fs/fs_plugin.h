// The file capability: reading, writing and managing files for the page, every path checked
// against the file scopes first. Commands run on the main thread and are synchronous.
#pragma once

#include <memory>

#include "framework/plugins/fs/fs_own_scope.h"
#include "framework/runtime/plugin.h"

namespace framework::plugins {

// `own_scope` is the capability's own scope, shared with the dialog capability.
std::unique_ptr<runtime::Plugin> make_fs_plugin(std::shared_ptr<FsOwnScope> own_scope);
// With the shared standard own scope.
std::unique_ptr<runtime::Plugin> make_fs_plugin();

}  // namespace framework::plugins
