/*
 * Checks the permission rules for commands. It covers how a command name becomes its allow and
 * deny identifiers, what the pair of permissions added for one command admits and refuses, and how
 * a whole command manifest is built with its default set. Expectations are fixed strings, so any
 * change to identifier spelling or description wording fails here.
 */
#include "framework/acl/permission_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using framework::acl::Permission;
using framework::acl::PermissionManifest;
using Names = std::vector<std::string>;

TEST(PermissionRules, IdentifiersTurnEveryUnderscoreIntoAHyphen) {
  // Each row pairs a command name with its exact expected identifiers. "a__b_" shows that
  // underscores are never merged: each underscore becomes its own hyphen, so three hyphens result.
  struct Case {
    std::string_view command;
    const char* allow;
    const char* deny;
  };
  const Case cases[] = {
      {"close", "allow-close", "deny-close"},
      {"set_show_menu_on_left_click", "allow-set-show-menu-on-left-click", "deny-set-show-menu-on-left-click"},
      {"a__b_", "allow-a--b-", "deny-a--b-"},
      // Hyphens already there and letter case stay as they are.
      {"Scope-app_Index", "allow-Scope-app-Index", "deny-Scope-app-Index"},
  };
  for (const Case& c : cases) {
    // Streaming the command into the failure message names the row that broke, since the loop
    // gives no other hint.
    EXPECT_EQ(framework::acl::allow_identifier(c.command), c.allow) << c.command;
    EXPECT_EQ(framework::acl::deny_identifier(c.command), c.deny) << c.command;
  }
}

TEST(PermissionRules, EachCommandGetsAnAdmittingAndARefusingPermission) {
  PermissionManifest manifest;
  framework::acl::add_command_permissions(manifest, "write_file", {"open", "write"});
  framework::acl::add_command_permissions(manifest, "app_hide");
  // Two commands, each giving one allow and one deny entry, make four. The extra commands passed
  // with write_file add no entries of their own.
  ASSERT_EQ(manifest.permissions.size(), 4u);

  const Permission& allow = manifest.permissions.at("allow-write-file");
  EXPECT_EQ(allow.identifier, "allow-write-file");
  EXPECT_EQ(allow.description, "Enables the write_file command without any pre-configured scope.");
  // The command itself first, then the others in the order given.
  EXPECT_EQ(allow.commands.allow, (Names{"write_file", "open", "write"}));
  EXPECT_TRUE(allow.commands.deny.empty());
  EXPECT_FALSE(allow.scope.allow || allow.scope.deny);

  // The refusing twin refuses its own command only, whatever its twin admits.
  const Permission& deny = manifest.permissions.at("deny-write-file");
  EXPECT_EQ(deny.description, "Denies the write_file command without any pre-configured scope.");
  EXPECT_TRUE(deny.commands.allow.empty());
  EXPECT_EQ(deny.commands.deny, Names{"write_file"});
  EXPECT_FALSE(deny.scope.allow || deny.scope.deny);

  EXPECT_EQ(manifest.permissions.at("deny-app-hide").description,
            "Denies the app_hide command without any pre-configured scope.");
}

TEST(PermissionRules, ACommandManifestHasTheDefaultSetInItsOwnOrder) {
  const std::string_view commands[] = {"emit", "emit_to", "listen", "unlisten"};
  const std::string_view defaults[] = {"listen", "emit_to"};
  const PermissionManifest manifest = framework::acl::command_manifest(commands, defaults, "Some text.");
  ASSERT_TRUE(manifest.default_set.has_value());
  EXPECT_EQ(manifest.default_set->identifier, "default");
  EXPECT_EQ(manifest.default_set->description, "Some text.");
  EXPECT_EQ(manifest.default_set->permissions, (Names{"allow-listen", "allow-emit-to"}));
  // Four commands, each with an allow and a deny entry, give eight. The defaults only name
  // existing allow entries and add nothing.
  EXPECT_EQ(manifest.permissions.size(), 8u);
  // Ordered by identifier: every admitting permission before every refusing one.
  EXPECT_EQ(manifest.permissions.begin()->first, "allow-emit");
  EXPECT_EQ(manifest.permissions.rbegin()->first, "deny-unlisten");
  // A plain command manifest gets only the default set, with no further sets and no scope schema.
  EXPECT_TRUE(manifest.permission_sets.empty());
  EXPECT_FALSE(manifest.scope_schema.has_value());
}

}  // namespace
