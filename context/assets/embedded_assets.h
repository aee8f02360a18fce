// The launcher's front end as compiled into the program: its build output, brotli-compressed,
// behind the framework's asset interface. The table is generated at build time; the object made
// here only views it and is safe for concurrent use.
#pragma once

#include <memory>

#include "framework/assets/assets.h"

namespace context {

// A new table object over the compiled-in data. Never fails.
std::unique_ptr<framework::assets::Assets> make_embedded_assets();

}  // namespace context
