// Writes the asset table as a C++ source file of constant data plus the factory that wraps it.
// Build-time only; pure.
#pragma once

#include <string>

#include "tools/asset-generator/asset_table_model.h"

namespace asset_generator {

// The whole translation unit. Depends on nothing but `model`, so equal input gives equal output.
// `factory_name` names the function in namespace context that makes the table object; a name
// other than the header's own is declared in the generated file itself.
std::string table_source(const AssetTableModel& model, const std::string& factory_name = "make_embedded_assets");

}  // namespace asset_generator
