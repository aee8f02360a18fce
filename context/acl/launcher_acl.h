// The launcher's compiled-in grants, scope values and permission catalogue. Built once on the
// context thread; the values are plain data.
#pragma once

#include "framework/acl/permission_catalogue.h"
#include "framework/acl/resolved_acl.h"

namespace context {

// Every grant admits its command for the window "main" and the application's own pages only.
framework::acl::ResolvedAcl build_resolved_acl();

// The vocabulary of permissions, sets and scopes of the core parts and the capabilities, built
// from constant tables. Nothing of it reaches the page or the log; the command authority's only
// question to it is whether it holds a manifest of the application's own commands (it does not).
framework::acl::PermissionCatalogue build_permission_catalogue();

}  // namespace context
