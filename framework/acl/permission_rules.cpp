/*
 * Builds catalogue manifests for plain commands by a naming rule. Each command gets an allow and a
 * deny permission, and the default set lists the allow identifiers of the chosen commands.
 */
#include "framework/acl/permission_rules.h"

#include <algorithm>

namespace framework::acl {
namespace {

std::string hyphenated(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  identifier += command;
  // Only the part after the prefix is rewritten. For example, "read_dir" becomes "allow-read-dir".
  std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
  return identifier;
}

std::string described(std::string_view verb, std::string_view command) {
  return std::string(verb) + " the " + std::string(command) + " command without any pre-configured scope.";
}

}  // namespace

std::string allow_identifier(std::string_view command) { return hyphenated("allow-", command); }

std::string deny_identifier(std::string_view command) { return hyphenated("deny-", command); }

void add_command_permissions(PermissionManifest& manifest, std::string_view command,
                             const std::vector<std::string_view>& also_allowed) {
  Permission allow{.identifier = allow_identifier(command), .description = described("Enables", command)};
  allow.commands.allow.emplace_back(command);
  // The command itself comes first, then the extras. For example, "open" with also_allowed {"x"}
  // allows {"open", "x"}.
  allow.commands.allow.insert(allow.commands.allow.end(), also_allowed.begin(), also_allowed.end());

  Permission deny{.identifier = deny_identifier(command), .description = described("Denies", command)};
  deny.commands.deny.emplace_back(command);

  // try_emplace keeps an existing entry, so a repeated command, or two that hyphenate alike such
  // as "a_b" and "a-b", leaves the first permission in place.
  manifest.permissions.try_emplace(allow.identifier, std::move(allow));
  manifest.permissions.try_emplace(deny.identifier, std::move(deny));
}

PermissionSet make_default_set(std::string description, std::vector<std::string> members) {
  return PermissionSet{k_default_set_name, std::move(description), std::move(members)};
}

PermissionManifest command_manifest(std::span<const std::string_view> commands,
                                    std::span<const std::string_view> default_commands,
                                    std::string default_description) {
  PermissionManifest manifest;
  std::vector<std::string> members;
  // Members come from default_commands alone, in their order, whether or not each also appears in
  // `commands`.
  for (std::string_view command : default_commands) members.push_back(allow_identifier(command));
  manifest.default_set = make_default_set(std::move(default_description), std::move(members));
  for (std::string_view command : commands) add_command_permissions(manifest, command);
  return manifest;
}

}  // namespace framework::acl
