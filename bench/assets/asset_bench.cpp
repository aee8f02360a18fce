// Per-call cost of decoding an asset and of answering a page request in full.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <string>
#include <vector>

#include "bench/assets/synthetic_bundle.h"
#include "context/assets/embedded_assets.h"
#include "framework/assets/embedded_asset_table.h"
#include "framework/serving/page_serving.h"
#include "tools/asset-generator/brotli_compress.h"

namespace {

// A policy of the launcher's shape and length: six directives, 13 connect sources.
const std::string k_policy =
    "default-src 'self'; connect-src 'self' https://maker.example https://*.maker.example https://net.example "
    "https://*.net.example https://*.foundation.example https://*.wallet.example wss://*.net.example "
    "wss://*.foundation.example https://*.video.example https://v.example https://store.example "
    "https://*.market.example https://social.example; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-eval'; frame-src https://*.video.example https://v.example";

// The compiled table's largest script by decoded size.
std::string largest_script(const framework::assets::Assets& assets) {
  // Walks every compiled asset, decodes each key ending in ".js" and keeps the one with the
  // largest decoded size. Keys that fail to decode are passed over, and the result is empty when
  // no script decodes. Because the comparison is ">=", a tie goes to the key met later in
  // iteration order.
  std::string best;
  std::size_t best_size = 0;
  for (const auto& [key, stream] : assets.iter_assets()) {
    if (!key.ends_with(".js")) continue;
    const auto plain = assets.get_asset(key);
    if (plain && plain->size() >= best_size) {
      best = std::string(key);
      best_size = plain->size();
    }
  }
  return best;
}

// Each timed iteration is one get_asset call on the same key, so the figure is the cost of a
// single decode.
void BM_GetAssetLargestScript(benchmark::State& state) {
  const auto assets = context::make_embedded_assets();
  // The key is chosen once, before the loop, so decoding every script to find it is not timed.
  const std::string key = largest_script(*assets);
  std::size_t size = 0;
  for (auto _ : state) {
    auto plain = assets->get_asset(key);
    // This keeps the size from the last iteration for the byte rate below. An empty key or a
    // failed decode leaves it 0, and the benchmark then reports 0 bytes per second.
    size = plain ? plain->size() : 0;
    benchmark::DoNotOptimize(plain);
  }
  state.SetLabel(key);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_GetAssetLargestScript);

void BM_ServeRoot(benchmark::State& state) {
  const auto assets = context::make_embedded_assets();
  // The context takes a raw pointer from assets.get(), so assets must stay alive for the whole
  // loop; it is declared first for that reason.
  const framework::serving::ServingContext context{"http://torvi.localhost", k_policy, assets.get()};
  const framework::serving::AppRequest request{"GET", "http://torvi.localhost/"};
  for (auto _ : state) {
    auto response = framework::serving::serve_app_request(request, context);
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_ServeRoot);

// The same decode path over a stream the size of the launcher's real main bundle, next to the
// library's one-shot decode of the same stream into a buffer sized in advance.
struct SyntheticStream {
  std::vector<std::uint8_t> plain = asset_bench::synthetic_bundle();
  // Members are initialised in declaration order, so plain already exists when it is compressed
  // here. value() throws if compression fails, which aborts the run before any timing.
  std::vector<std::uint8_t> stream = asset_generator::brotli_compress(plain).value();
};

const SyntheticStream& synthetic() {
  // A function-local static, built on the first call and then shared by both synthetic benchmarks.
  // Both call it before their loops, so building and compressing the stream is never timed.
  static const SyntheticStream s;
  return s;
}

void BM_DecodeSyntheticBundle(benchmark::State& state) {
  const SyntheticStream& s = synthetic();
  for (auto _ : state) {
    auto plain = framework::assets::decode_brotli_stream(s.stream, s.stream.size());
    benchmark::DoNotOptimize(plain);
  }
  state.SetLabel(std::to_string(s.plain.size()) + " plain, " + std::to_string(s.stream.size()) + " stored");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.plain.size()));
}
BENCHMARK(BM_DecodeSyntheticBundle);

void BM_OneShotSyntheticBundle(benchmark::State& state) {
  const SyntheticStream& s = synthetic();
  for (auto _ : state) {
    // The output buffer is allocated inside the loop, so its allocation is timed, as the decode
    // path's own allocation is.
    std::vector<std::uint8_t> plain(s.plain.size());
    // size is passed by pointer and holds the buffer's capacity going in. The decoder's return
    // value is not checked.
    std::size_t size = plain.size();
    BrotliDecoderDecompress(s.stream.size(), s.stream.data(), &size, plain.data());
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.plain.size()));
}
BENCHMARK(BM_OneShotSyntheticBundle);

}  // namespace

BENCHMARK_MAIN();
