// The permission catalogue: per core part and capability, the permissions that admit or refuse its
// commands, the named sets of them and the default set. Compiled in, never changed after it is
// built; safe for concurrent reads.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/base/json.h"

namespace framework::acl {

struct PermissionCommands {
  std::vector<std::string> allow;  // bare command names
  std::vector<std::string> deny;
};

struct PermissionScope {
  std::optional<std::vector<json>> allow;
  std::optional<std::vector<json>> deny;
};

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  PermissionCommands commands;
  PermissionScope scope;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Identifiers of the same manifest, or "<manifest>:<identifier>" of another one.
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<json> scope_schema;
};

// The manifest name under which an application's own commands would be catalogued.
inline constexpr char k_app_manifest_name[] = "__app-acl__";

struct PermissionCatalogue {
  std::map<std::string, PermissionManifest> manifests;
};

}  // namespace framework::acl
