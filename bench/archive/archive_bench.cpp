// In-process figures for the archive commands: hashing throughput and extraction throughput of
// a deflate archive of many files. Inputs are made once per run in a temporary folder (the
// archive by Info-ZIP zip); TORVI_BENCH_ARCHIVE_MIB sets their size (default 64).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/archive/archive_commands.h"

namespace {

namespace fs = std::filesystem;

std::size_t input_mib() {
  const char* value = std::getenv("TORVI_BENCH_ARCHIVE_MIB");
  const long mib = value ? std::atol(value) : 64;
  return mib > 0 ? static_cast<std::size_t>(mib) : 64;
}

// The inputs, made on first use and removed when the process ends.
class Inputs {
 public:
  static Inputs& get() {
    static Inputs inputs;
    return inputs;
  }
  ~Inputs() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::size_t mib() const { return mib_; }
  const std::string& blob() const { return blob_; }
  const std::string& archive() const { return archive_; }
  const fs::path& root() const { return root_; }

 private:
  Inputs() : mib_(input_mib()) {
    std::string pattern = (fs::temp_directory_path() / "archive-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    blob_ = (root_ / "blob").string();
    archive_ = (root_ / "tree.zip").string();

    std::mt19937_64 random(42);
    const std::size_t file_size = 256 * 1024;
    std::vector<char> bytes(file_size);
    std::ofstream blob(blob_, std::ios::binary);
    for (std::size_t written = 0; written < mib_ * 1024 * 1024; written += file_size) {
      for (auto& b : bytes) b = static_cast<char>(random());
      blob.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    blob.close();

    // Half text, half noise per file, as a game's mix of data and binaries roughly is.
    const fs::path tree = root_ / "tree";
    const std::size_t files = mib_ * 4;
    for (std::size_t i = 0; i < files; ++i) {
      const fs::path folder = tree / ("part" + std::to_string(i / 64));
      fs::create_directories(folder);
      std::string text;
      while (text.size() < file_size / 2) text += "item " + std::to_string(random() % 1000000) + " level=info\n";
      text.resize(file_size / 2);
      for (std::size_t k = 0; k < file_size / 2; ++k) text += static_cast<char>(random());
      std::ofstream(folder / ("file" + std::to_string(i) + ".dat"), std::ios::binary) << text;
    }
    const std::string command = "cd '" + tree.string() + "' && zip -q -r '" + archive_ + "' .";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("zip failed: " + command);
    fs::remove_all(tree);
  }

  std::size_t mib_;
  fs::path root_;
  std::string blob_;
  std::string archive_;
};

void BM_HashZipFile(benchmark::State& state) {
  const Inputs& inputs = Inputs::get();
  for (auto _ : state) {
    auto digest = launcher::hash_zip_file(inputs.blob());
    if (!digest) state.SkipWithError(digest.error().c_str());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs.mib() * 1024 * 1024));
}
BENCHMARK(BM_HashZipFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipFile(benchmark::State& state) {
  const Inputs& inputs = Inputs::get();
  const fs::path out = inputs.root() / "out";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    auto done = launcher::unzip_file(inputs.archive(), out.string());
    if (!done) state.SkipWithError(done.error().c_str());
  }
  // Uncompressed bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs.mib() * 1024 * 1024));
}
BENCHMARK(BM_UnzipFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
