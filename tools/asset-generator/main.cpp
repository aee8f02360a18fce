// asset_generator DIST_FOLDER OUTPUT_CPP [FACTORY_NAME]
// Compiles a front end's build output into the C++ source of the embedded asset table.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/asset-generator/asset_table_model.h"
#include "tools/asset-generator/dist_files.h"
#include "tools/asset-generator/table_source.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "asset_generator: %s\n", message.c_str());
  return 1;
}

// Written beside the target and renamed over it, so an interrupted build never leaves half a file.
bool write_file(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(partial, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return fail("usage: asset_generator DIST_FOLDER OUTPUT_CPP [FACTORY_NAME]");
  const std::string factory = argc == 4 ? argv[3] : "make_embedded_assets";
  try {
    auto files = asset_generator::read_dist_files(argv[1]);
    if (!files) return fail(files.error());
    auto model = asset_generator::build_asset_table_model(*files);
    if (!model) return fail(model.error());
    if (!write_file(argv[2], asset_generator::table_source(*model, factory))) return fail(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return 0;
}
