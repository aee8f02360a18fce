// The compiled grants and scopes against the catalogue they are expressed in: expanding the
// permissions the launcher grants gives exactly the granted keys and scope values. Also the one
// question the framework asks the catalogue, seen through the real message handler.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "context/acl/launcher_acl.h"
#include "context/app/generated_context.h"
#include "framework/acl/command_authority.h"
#include "framework/ipc/dispatcher.h"
#include "src/host/invoke_handler.h"
#include "tests/support/fake_app.h"

namespace {

using framework::json;
using framework::acl::Permission;
using framework::acl::PermissionCatalogue;
using framework::acl::ResolvedAcl;

struct Granted {
  std::string manifest;
  const Permission* permission;
};

// Follows a permission or set name to the permissions it stands for; a name with colons names an
// entry of another manifest ("core:window:default"). A name that resolves to nothing fails.
void expand(const PermissionCatalogue& catalogue, const std::string& manifest_name, const std::string& name,
            std::vector<Granted>& out) {
  std::string owner = manifest_name, identifier = name;
  if (const auto colon = name.rfind(':'); colon != std::string::npos) {
    owner = name.substr(0, colon);
    identifier = name.substr(colon + 1);
  }
  const auto& manifest = catalogue.manifests.at(owner);
  const framework::acl::PermissionSet* set = nullptr;
  if (identifier == "default" && manifest.default_set) set = &*manifest.default_set;
  if (const auto found = manifest.permission_sets.find(identifier); found != manifest.permission_sets.end()) {
    set = &found->second;
  }
  if (set != nullptr) {
    for (const std::string& member : set->permissions) expand(catalogue, owner, member, out);
    return;
  }
  const auto permission = manifest.permissions.find(identifier);
  ASSERT_NE(permission, manifest.permissions.end()) << owner << ":" << identifier;
  out.push_back({owner, &permission->second});
}

// The key under which the page calls a command of a manifest: core parts by their bare names.
std::string command_key(std::string manifest, const std::string& command) {
  if (manifest.starts_with("core:")) manifest.erase(0, 5);
  return "plugin:" + manifest + "|" + command;
}

class Agreement : public ::testing::Test {
 protected:
  const PermissionCatalogue catalogue_ = context::build_permission_catalogue();
  const ResolvedAcl acl_ = context::build_resolved_acl();

  std::vector<Granted> expanded(const std::string& manifest, const std::string& name) const {
    std::vector<Granted> out;
    expand(catalogue_, manifest, name, out);
    return out;
  }

  std::set<std::string> keys(const std::string& manifest, const std::string& name) const {
    std::set<std::string> out;
    for (const Granted& g : expanded(manifest, name)) {
      for (const std::string& command : g.permission->commands.allow) out.insert(command_key(g.manifest, command));
    }
    return out;
  }

  const std::vector<json>& scope_allow(const std::string& manifest, const std::string& id) const {
    return catalogue_.manifests.at(manifest).permissions.at(id).scope.allow.value();
  }
};

TEST_F(Agreement, TheGrantedPermissionsExpandToExactlyTheGrantedKeys) {
  const std::pair<const char*, const char*> sources[] = {
      {"core", "default"},
      {"core:window", "allow-close"},
      {"dialog", "default"},
      {"http", "default"},
      {"updater", "default"},
      {"opener", "default"},
      {"opener", "allow-open-path"},
      {"fs", "create-app-specific-dirs"},
      {"fs", "read-app-specific-dirs-recursive"},
      {"fs", "write-all"},
  };
  std::set<std::string> expected;
  for (const auto& [manifest, name] : sources) {
    for (const Granted& g : expanded(manifest, name)) {
      // No refusing permission is in force.
      EXPECT_TRUE(g.permission->commands.deny.empty()) << g.manifest << ":" << g.permission->identifier;
    }
    const std::set<std::string> from_source = keys(manifest, name);
    expected.insert(from_source.begin(), from_source.end());
  }
  // The core's nine default sets name 83 commands; with `close` of the window, 84 keys.
  EXPECT_EQ(keys("core", "default").size(), 83u);

  std::set<std::string> granted;
  for (const auto& [key, entries] : acl_.allowed_commands) granted.insert(key);
  EXPECT_EQ(granted.size(), 118u);
  EXPECT_EQ(expected, granted);
}

// A file command's grants carry scope 5 where `create-app-specific-dirs` admits it, scope 6 where
// `read-app-specific-dirs-recursive` does, and none where `write-all` does.
TEST_F(Agreement, FileGrantsCarryTheScopeOfTheGroupThatAdmitsThem) {
  using Ids = std::set<std::optional<std::uint64_t>>;
  const std::pair<const char*, std::optional<std::uint64_t>> groups[] = {
      {"create-app-specific-dirs", 5}, {"read-app-specific-dirs-recursive", 6}, {"write-all", std::nullopt}};
  std::map<std::string, Ids> expected;
  for (const auto& [group, scope_id] : groups) {
    for (const std::string& key : keys("fs", group)) expected[key].insert(scope_id);
  }
  std::map<std::string, Ids> granted;
  for (const auto& [key, entries] : acl_.allowed_commands) {
    if (!key.starts_with("plugin:fs|")) continue;
    for (const auto& entry : entries) granted[key].insert(entry.scope_id);
  }
  EXPECT_EQ(granted, expected);
}

TEST_F(Agreement, GlobalScopesHoldTheCatalogueScopes) {
  const auto& fs = acl_.global_scopes.at("fs");
  // The launcher's own nine entries come first, then the two application folder scopes.
  std::vector<json> folders = scope_allow("fs", "scope-app");
  const auto& recursive = scope_allow("fs", "scope-app-recursive");
  folders.insert(folders.end(), recursive.begin(), recursive.end());
  ASSERT_EQ(fs.allow.size(), 9u + folders.size());
  EXPECT_EQ(std::vector<json>(fs.allow.begin() + 9, fs.allow.end()), folders);
  EXPECT_EQ(fs.deny, catalogue_.manifests.at("fs").permissions.at("deny-webview-data-windows").scope.deny.value());
  // The web view's data folder is denied through the file capability's default set.
  EXPECT_TRUE(catalogue_.manifests.at("fs").permission_sets.at("deny-default").permissions ==
              (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));

  EXPECT_EQ(acl_.global_scopes.at("opener").allow, scope_allow("opener", "allow-default-urls"));
  EXPECT_TRUE(acl_.global_scopes.at("opener").deny.empty());
}

// The catalogue decides whether the host's own commands need grants: they do only when it holds
// a manifest of the application's own commands.
TEST(AppManifest, DecidesWhetherHostCommandsNeedAGrant) {
  constexpr char k_key[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  struct Case {
    const char* what;
    bool app_manifest;
    bool grant_greet;
    std::optional<std::string> refusal;  // absent: the host answers
  };
  const Case cases[] = {
      {"the launcher's own context", false, false, std::nullopt},
      {"with the application manifest", true, false, "Command greet not allowed by ACL"},
      {"with the application manifest and a grant", true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto context = context::build_generated_context();
    if (c.app_manifest) {
      PermissionCatalogue catalogue = context::build_permission_catalogue();
      catalogue.manifests.emplace("__app-acl__", framework::acl::PermissionManifest{});
      ResolvedAcl acl = context::build_resolved_acl();
      if (c.grant_greet) acl.allowed_commands["greet"] = {torvi::testing::grant()};
      context.authority = framework::acl::build_command_authority(std::move(catalogue), std::move(acl),
                                                                  framework::system::PathResolver("torvilauncher"));
    }
    {
      std::lock_guard lock(context.authority->mutex());
      EXPECT_EQ(context.authority->app_manifest_present(), c.app_manifest);
    }
    torvi::testing::FakeApp app(std::move(context));
    framework::ipc::PluginRegistry plugins;
    framework::ipc::OriginPolicy origins{*framework::context::Url::parse("torvi://localhost")};
    framework::ipc::Dispatcher dispatcher(app, plugins, launcher::invoke_handler, k_key, origins);

    std::optional<std::pair<bool, std::string>> answer;
    framework::ipc::PageMessage message{"greet", 1, 2, k_key, json{{"name", "Ada"}}, {}};
    dispatcher.handle(std::move(message), {"torvi://localhost/", "main", "main"},
                      [&](bool ok, framework::ipc::InvokeResponse value) {
                        answer.emplace(ok, std::get<json>(value).get<std::string>());
                      });
    ASSERT_TRUE(answer.has_value());
    if (c.refusal) {
      EXPECT_FALSE(answer->first);
      EXPECT_EQ(answer->second, *c.refusal);
    } else {
      EXPECT_TRUE(answer->first) << answer->second;
      EXPECT_TRUE(answer->second.starts_with("Hello, Ada!")) << answer->second;
    }
  }
}

}  // namespace
