// The pieces of the launcher's permission catalogue, one builder per group of manifests. Each
// builds records from constant tables: no file is read and no text is parsed. Called only by
// build_permission_catalogue on the context thread.
#pragma once

#include "framework/acl/permission_catalogue.h"
#include "framework/base/json.h"

namespace context::catalogue {

// The ten manifests of the framework's core: `core` and `core:app` to `core:window`.
void add_core_manifests(framework::acl::PermissionCatalogue& catalogue);

// The seven manifests of the capabilities the host registers, in catalogue order: `dialog`, `fs`,
// `http`, `opener`, `os`, `process` and `updater`.
void add_capability_manifests(framework::acl::PermissionCatalogue& catalogue);

// The file capability's manifest: command permissions, command groups, folder scopes and the
// sets that join a group with a folder scope.
framework::acl::PermissionManifest fs_manifest();

// The forms of one scope entry of the file, HTTP and opener capabilities, as JSON Schema values.
framework::json fs_scope_schema();
framework::json http_scope_schema();
framework::json opener_scope_schema();

}  // namespace context::catalogue
