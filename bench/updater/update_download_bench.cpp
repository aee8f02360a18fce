// update_download_bench URL PUBKEY SIGNATURE
// Downloads URL the way the updater does (streamed into a scratch file with its progress
// events), verifies it against the base64 minisign key and signature, and prints one line:
// "bytes=<n> seconds=<s> mbps=<MB/s> peak_rss_mib=<peak resident memory of the process>".
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>

#include "framework/plugins/updater/update_download.h"
#include "framework/plugins/updater/update_verify.h"

int main(int argc, char** argv) {
  using namespace framework::plugins;
  if (argc != 4) {
    std::fprintf(stderr, "usage: update_download_bench URL PUBKEY SIGNATURE\n");
    return 2;
  }
  auto trust = updater::read_update_trust(argv[2], argv[3]);
  auto file = framework::system::ScratchFile::create();
  if (!trust || !file) {
    std::fprintf(stderr, "%s\n", !trust ? trust.error().c_str() : file.error().c_str());
    return 1;
  }
  http::CurlShare share;
  http::CurlSession session(share);
  std::atomic<bool> stopping{false};
  std::size_t events = 0;
  updater::DownloadEvents count{[&](std::optional<std::uint64_t>) { ++events; }, [&](std::size_t) { ++events; },
                                [&] { ++events; }};
  auto start = std::chrono::steady_clock::now();
  auto downloaded = updater::download_update(session, argv[1], *file, count, stopping);
  auto verified = downloaded ? updater::verify_update(*trust, *file) : std::expected<void, std::string>{};
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!downloaded || !verified) {
    std::fprintf(stderr, "%s\n", !downloaded ? downloaded.error().c_str() : verified.error().c_str());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("bytes=%llu events=%zu seconds=%.3f mbps=%.1f peak_rss_mib=%.1f\n",
              static_cast<unsigned long long>(file->size()), events, seconds, file->size() / seconds / 1e6,
              usage.ru_maxrss / 1024.0);
  return 0;
}
