#include "context/acl/launcher_acl.h"
#include "context/acl/permission_catalogue_parts.h"

namespace context {

// The core's ten manifests, then the seven of the capabilities; every map is ordered, so the
// order of insertion does not change the result.
framework::acl::PermissionCatalogue build_permission_catalogue() {
  framework::acl::PermissionCatalogue catalogue;
  catalogue::add_core_manifests(catalogue);
  catalogue::add_capability_manifests(catalogue);
  return catalogue;
}

}  // namespace context
