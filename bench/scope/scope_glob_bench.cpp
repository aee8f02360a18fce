// The cost of matching a path against a pattern with K "**" components that almost matches (the
// last name differs), for growing path depth D. A backtracking matcher tries every way of
// splitting D components among K wildcards; ours grows with K x D. The complexity that Google
// Benchmark fits per K tells which: it should read O(N) in the depth.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/scope/path_glob.h"

namespace {

using framework::scope::PathGlob;

void BM_AlmostMatchingDeepPath(benchmark::State& state, int stars) {
  const int depth = static_cast<int>(state.range(0));
  std::string pattern;
  for (int i = 0; i < stars; ++i) pattern += "/**/a";
  pattern += "/**/b";
  std::string path;
  for (int i = 0; i < depth; ++i) path += "/a";
  path += "/c";
  const PathGlob glob = PathGlob::compile(pattern);
  for (auto _ : state) benchmark::DoNotOptimize(glob.matches(path));
  state.SetComplexityN(depth);
}

BENCHMARK_CAPTURE(BM_AlmostMatchingDeepPath, stars_1, 1)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
BENCHMARK_CAPTURE(BM_AlmostMatchingDeepPath, stars_4, 4)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
BENCHMARK_CAPTURE(BM_AlmostMatchingDeepPath, stars_8, 8)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

}  // namespace
