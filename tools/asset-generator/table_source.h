// Writes the asset table as a C++ source file of constant data plus the factory that wraps it.
// Build-time only; pure.
#pragma once

#include <string>

#include "tools/asset-generator/asset_table_model.h"

namespace asset_generator {

// The whole translation unit. Depends on nothing but `model`, so equal input gives equal output.
std::string table_source(const AssetTableModel& model);

}  // namespace asset_generator
