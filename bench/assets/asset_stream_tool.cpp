// Whole-process driver for run.sh:
//   asset_stream_tool list               key, stored and plain size of every compiled asset
//   asset_stream_tool dump KEY FILE      writes the stored stream of KEY to FILE
//   asset_stream_tool decode KEY         decodes KEY with get_asset and writes it to stdout
//   asset_stream_tool decode-stream FILE decodes a brotli file the way get_asset does
//   asset_stream_tool synthetic          writes the synthetic bundle to stdout
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/assets/synthetic_bundle.h"
#include "context/assets/embedded_assets.h"
#include "framework/assets/embedded_asset_table.h"

namespace {

int write_out(const std::vector<std::uint8_t>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

int usage() {
  std::fputs("usage: asset_stream_tool list | dump KEY FILE | decode KEY | decode-stream FILE | synthetic\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  const auto assets = context::make_embedded_assets();

  if (mode == "list" && argc == 2) {
    for (const auto& [key, stream] : assets->iter_assets()) {
      const auto plain = assets->get_asset(key);
      std::printf("%.*s %zu %zu\n", static_cast<int>(key.size()), key.data(), stream.size(), plain ? plain->size() : 0);
    }
    return 0;
  }
  if (mode == "dump" && argc == 4) {
    for (const auto& [key, stream] : assets->iter_assets()) {
      if (key != argv[2]) continue;
      std::ofstream out(argv[3], std::ios::binary);
      out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
      return out ? 0 : 1;
    }
    std::fprintf(stderr, "no asset %s\n", argv[2]);
    return 1;
  }
  if (mode == "decode" && argc == 3) {
    const auto plain = assets->get_asset(argv[2]);
    return plain ? write_out(*plain) : 1;
  }
  if (mode == "decode-stream" && argc == 3) {
    std::ifstream in(argv[2], std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    if (!in) return 1;
    const auto plain = framework::assets::decode_brotli_stream(stream, stream.size());
    return plain ? write_out(*plain) : 1;
  }
  if (mode == "synthetic" && argc == 2) return write_out(asset_bench::synthetic_bundle());
  return usage();
}
