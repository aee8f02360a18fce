// Turning a file command's path argument into the path it works on: a file URL or plain path,
// joined to the named base folder when relative, then checked against the file scopes (the
// global "fs" scope, the command scope of the admitting grants and the capability's own scope).
// Main thread only (reads the command authority, which locks itself).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/base/json.h"
#include "framework/ipc/invoke.h"
#include "framework/plugins/fs/fs_own_scope.h"
#include "framework/runtime/app_handle.h"
#include "framework/scope/fs_scope.h"
#include "framework/system/paths.h"

namespace framework::plugins {

struct FsCall {
  runtime::AppHandle& app;
  ipc::Invoke& invoke;
  const FsOwnScope& own_scope;
};

// The base folder named by an options member (`value` may be nullptr: none). `key` names the
// member in the failure text.
std::expected<std::optional<system::BaseDirectory>, std::string> read_base_directory(const FsCall& call,
                                                                                      const std::string& key,
                                                                                      const json* value);

// The path `text` (a path or a file URL) joined to `base` when relative, admitted by the scopes:
// the path as the scopes tested it (absolute, links resolved, "." and ".." folded), which is
// the one the command must work on. Fails with "URL is not a valid path", the base folder's
// resolution error, or "forbidden path: " + the path as tested.
std::expected<std::filesystem::path, std::string> scoped_path(const FsCall& call, const std::string& text,
                                                              std::optional<system::BaseDirectory> base,
                                                              scope::FinalLink final_link = scope::FinalLink::follow);

// Reads the text argument `key` and resolves it with scoped_path.
std::expected<std::filesystem::path, std::string> scoped_path_argument(
    const FsCall& call, const std::string& key, std::optional<system::BaseDirectory> base,
    scope::FinalLink final_link = scope::FinalLink::follow);

}  // namespace framework::plugins
