// What a scope entry needs while it is converted from its compiled JSON value: the folders that
// path variables such as "$APPLOCALDATA" stand for. Borrowed for the duration of one conversion.
#pragma once

#include "framework/system/paths.h"

namespace framework::scope {

struct ScopeContext {
  const system::PathResolver& paths;
};

}  // namespace framework::scope
