// The page's game download, driven in-process: a HEAD for the length, an empty write, then for
// each 1 MiB range fetch -> fetch_send -> fetch_read_body and a write_file with append, exactly
// the calls the page makes. Prints the bytes, seconds and MB/s (10^6 bytes per second).
//
// usage: plugin_chunk_bench <url on 127.0.0.1> <absolute target file below $XDG_DATA_HOME/torvibench>
#include <chrono>
#include <cstdio>
#include <string>

#include "framework/context/url.h"
#include "framework/plugins/fs/fs_plugin.h"
#include "framework/plugins/http/http_plugin.h"
#include "tests/support/fake_app.h"

namespace {

using framework::json;
using torvi::testing::FakeApp;
using torvi::testing::grant;

// One range request covers 1 MiB (2^20 bytes). For example, a 2,621,440-byte file takes three
// requests: bytes=0-1048575, bytes=1048576-2097151 and bytes=2097152-2621439.
constexpr std::size_t k_chunk = 1048576;

// All four HTTP commands get a single grant naming scope 1, whose allow list holds only the
// loopback origin on the given port. write_file gets two grants without a scope. The global fs
// scope admits $APPLOCALDATA and everything below it.
framework::acl::ResolvedAcl bench_acl(std::uint16_t port) {
  framework::acl::ResolvedAcl acl;
  for (const char* command : {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"}) {
    acl.allowed_commands["plugin:http|" + std::string(command)] = {grant(1)};
  }
  acl.allowed_commands["plugin:fs|write_file"] = {grant(), grant()};
  acl.command_scopes[1] = {{json{{"url", "http://127.0.0.1:" + std::to_string(port)}}}, {}};
  acl.global_scopes["fs"] = {{json{{"path", "$APPLOCALDATA"}}, json{{"path", "$APPLOCALDATA/**"}}}, {}};
  return acl;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "plugin_chunk_bench: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: plugin_chunk_bench <url> <target file>");
  const std::string url = argv[1];
  const std::string target = argv[2];
  auto parsed = framework::context::Url::parse(url);
  // A port is required because bench_acl builds the only admitted origin from it.
  if (!parsed || !parsed->port) return fail("the URL must name 127.0.0.1 with a port");

  // The identifier "torvibench" matches the folder named in the usage line, below which the target
  // file must lie to fall inside the $APPLOCALDATA scope.
  FakeApp app(bench_acl(*parsed->port), "torvibench");
  auto http = framework::plugins::make_http_plugin();
  auto files = framework::plugins::make_fs_plugin(std::make_shared<framework::plugins::FsOwnScope>());

  // Mirrors the page's three-step fetch. fetch returns a resource id; fetch_send takes that id and
  // returns the status, headers and a second "rid"; fetch_read_body reads the body through that
  // second id. A failure at any step returns its error text.
  auto request = [&](const std::string& method, json headers) -> std::expected<std::pair<json, framework::ipc::Bytes>, std::string> {
    auto rid = app.call(*http, "fetch", {{"clientConfig", {{"method", method}, {"url", url}, {"headers", headers}, {"data", nullptr}}}});
    if (!rid->ok) return std::unexpected(rid->error());
    auto head = app.call(*http, "fetch_send", {{"rid", rid->json_value()}});
    if (!head->ok) return std::unexpected(head->error());
    auto body = app.call(*http, "fetch_read_body", {{"rid", head->json_value()["rid"]}});
    if (!body->ok || !body->is_bytes()) return std::unexpected("reading the body failed");
    return std::pair{head->json_value(), std::move(std::get<framework::ipc::Bytes>(body->value))};
  };
  auto write = [&](framework::ipc::Bytes bytes, const char* options) {
    return app.call_bytes(*files, "write_file", std::move(bytes), {{"path", target}, {"options", options}});
  };

  auto started = std::chrono::steady_clock::now();
  auto head = request("HEAD", json::array());
  if (!head) return fail(head.error());
  std::uint64_t total = 0;
  // Headers arrive as [name, value] pairs. If no content-length pair is present, total stays 0:
  // the loop below is skipped, and the run reports 0 bytes as a success.
  for (const auto& pair : head->first["headers"]) {
    if (pair[0] == "content-length") total = std::stoull(pair[1].get<std::string>());
  }
  // A write of zero bytes without the append option comes before the first append, matching the
  // page's own sequence.
  if (auto emptied = write({}, "{}"); !emptied->ok) return fail(emptied->error());

  std::uint64_t received = 0;
  for (std::uint64_t start = 0; start < total; start += k_chunk) {
    // The last range is clipped to the file's end. The range header's end is inclusive, hence end
    // - 1.
    std::uint64_t end = std::min<std::uint64_t>(start + k_chunk, total);
    auto chunk = request("GET", json::array({json::array({"range", "bytes=" + std::to_string(start) + "-" +
                                                                       std::to_string(end - 1)})}));
    if (!chunk) return fail(chunk.error());
    // Any status other than 206 Partial Content stops the run, including a 200 sent by a server
    // that ignores the range header.
    if (chunk->first["status"] != 206) return fail("status " + chunk->first["status"].dump());
    received += chunk->second.size();
    if (auto appended = write(std::move(chunk->second), R"({"baseDir":15,"append":true})"); !appended->ok) {
      return fail(appended->error());
    }
  }
  // The timing starts before the HEAD request, so it covers the HEAD, the empty write, every range
  // fetch and every append.
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Checks that the summed body sizes equal the advertised length, so a short read fails the run
  // instead of reporting a higher rate.
  if (received != total) return fail("received " + std::to_string(received) + " of " + std::to_string(total));
  std::printf("bytes=%llu seconds=%.3f mbps=%.1f\n", static_cast<unsigned long long>(received), seconds,
              static_cast<double>(received) / seconds / 1e6);
  return 0;
}
