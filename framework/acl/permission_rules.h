// The rules by which a catalogue names and describes the permissions of plain commands: every
// command has an admitting and a refusing permission whose identifiers turn its underscores into
// hyphens. Pure functions over their arguments; safe for concurrent use.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl/permission_catalogue.h"

namespace framework::acl {

// The identifier of every manifest's default set.
inline constexpr char k_default_set_name[] = "default";

// "allow-" + the command with every "_" turned into "-".
std::string allow_identifier(std::string_view command);
// "deny-" + the command with every "_" turned into "-".
std::string deny_identifier(std::string_view command);

// Adds the two permissions of `command` to `manifest`: the admitting one allows `command` followed
// by `also_allowed` (in that order), the refusing one denies `command` alone. Neither has a scope.
// An identifier already present is left as it was.
void add_command_permissions(PermissionManifest& manifest, std::string_view command,
                             const std::vector<std::string_view>& also_allowed = {});

// The default set: identifier "default" with the given description and members.
PermissionSet make_default_set(std::string description, std::vector<std::string> members);

// A manifest made by the rule alone: the two permissions of every command, and a default set of
// the admitting permissions of `default_commands`, in their order. No other sets, no schema.
PermissionManifest command_manifest(std::span<const std::string_view> commands,
                                    std::span<const std::string_view> default_commands,
                                    std::string default_description);

}  // namespace framework::acl
