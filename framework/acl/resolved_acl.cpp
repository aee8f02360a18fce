/*
 * Decides whether a grant's execution context admits a call's origin, local or remote.
 */
#include "framework/acl/resolved_acl.h"

namespace framework::acl {

bool ExecutionContext::matches(const Origin& origin) const {
  if (!remote) return origin.local;
  return !origin.local && remote->matches(std::string_view(origin.url));
}

}  // namespace framework::acl
