/*
 * Turns a file command's path text into the absolute path the command may use.
 * scoped_path_argument reads the string argument and passes it to scoped_path. scoped_path parses
 * the text with path_from_argument and joins a relative result onto the folder the app resolves
 * for the optional base. check_scopes then gathers allow and deny pattern sets and lets
 * check_fs_path decide. read_base_directory turns an options member into the base those calls
 * take.
 */
#include "framework/plugins/fs/fs_paths.h"

#include "framework/acl/command_authority.h"
#include "framework/plugins/common/arguments.h"
#include "framework/scope/fs_scope.h"

namespace framework::plugins {
namespace {

// The allow and deny sets come from the authority's global "fs" scope and the invoking command's
// scope. A failure to read either one ends the check with that error, before any path is tested.
std::expected<std::filesystem::path, std::string> check_scopes(const FsCall& call, const std::filesystem::path& path,
                                                               scope::FinalLink final_link) {
  scope::FsPatternSet global_allow, global_deny, command_allow, command_deny;
  if (const acl::CommandAuthority* authority = call.app.context().authority.get()) {
    auto global = authority->global_scope<scope::FsScopeEntry>("fs");
    if (!global) return std::unexpected(global.error());
    auto command = authority->command_scope<scope::FsScopeEntry>(call.invoke.acl);
    if (!command) return std::unexpected(command.error());
    global_allow = scope::FsPatternSet(global->allow);
    global_deny = scope::FsPatternSet(global->deny);
    command_allow = scope::FsPatternSet(command->allow);
    command_deny = scope::FsPatternSet(command->deny);
  }
  // The own scope adds allow patterns only; every deny pattern comes from the global or command
  // scope, and final_link decides whether a link in the last component is followed.
  const scope::FsPatternSet own_allow = call.own_scope.allowed();
  return scope::check_fs_path(path, {&own_allow, &global_allow, &command_allow}, {&global_deny, &command_deny},
                              final_link);
}

}  // namespace

std::expected<std::optional<system::BaseDirectory>, std::string> read_base_directory(const FsCall& call,
                                                                                      const std::string& key,
                                                                                      const json* value) {
  // An absent member means no base folder: a success holding nullopt, not an error.
  if (value == nullptr) return std::nullopt;
  // A number inside 0..65536 that names no base directory still fails below, with the raw JSON
  // value quoted in the text.
  auto number = integer_value(call.invoke, key, *value, 0, 1 << 16, "a base directory number");
  if (!number) return std::unexpected(number.error());
  auto directory = system::base_directory_from_number(*number);
  if (!directory) {
    return std::unexpected(ipc::invalid_args_text(
        key, call.invoke.command,
        "invalid value: " + ipc::describe_json_value(*value) + ", expected a base directory number"));
  }
  return directory;
}

std::expected<std::filesystem::path, std::string> scoped_path(const FsCall& call, const std::string& text,
                                                              std::optional<system::BaseDirectory> base,
                                                              scope::FinalLink final_link) {
  auto path = scope::path_from_argument(text);
  if (!path) return std::unexpected(path.error());
  // Only a relative path takes the base: a base resolving to /home/u/docs turns "a.txt" into
  // /home/u/docs/a.txt, while "/tmp/a" stays as it is.
  if (base && path->is_relative()) {
    auto folder = call.app.paths().resolve(*base);
    if (!folder) return std::unexpected(folder.error());
    *path = *folder / *path;
  }
  return check_scopes(call, *path, final_link);
}

std::expected<std::filesystem::path, std::string> scoped_path_argument(const FsCall& call, const std::string& key,
                                                                       std::optional<system::BaseDirectory> base,
                                                                       scope::FinalLink final_link) {
  auto text = ipc::read_string_argument(call.invoke, key);
  if (!text) return std::unexpected(text.error());
  return scoped_path(call, *text, base, final_link);
}

}  // namespace framework::plugins
