// The real launcher around the bench page (bench/window/page), which downloads a file from a
// loopback server through the page bridge exactly as the launcher's page downloads the game.
// Everything else is the real launcher: the generated context, its grants and its file scope.
//   TORVI_BENCH_SERVER  the loopback server's origin, "http://127.0.0.1:<port>": handed to the
//                       page as its `server` parameter and admitted by the HTTP scope.
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "context/acl/launcher_acl.h"
#include "context/app/generated_context.h"
#include "framework/acl/command_authority.h"
#include "framework/context/url.h"
#include "src/host/launcher.h"

namespace context {
std::unique_ptr<framework::assets::Assets> make_window_bench_assets();
}

namespace {

// Only a loopback origin may be added to the scope: this binary must never widen it further.
std::string bench_server() {
  const char* text = std::getenv("TORVI_BENCH_SERVER");
  if (text == nullptr) throw std::runtime_error("TORVI_BENCH_SERVER is not set");
  auto url = framework::context::Url::parse(text);
  if (!url || url->scheme != "http" || url->host != "127.0.0.1" || !url->port || url->origin() != text) {
    throw std::runtime_error("TORVI_BENCH_SERVER must be http://127.0.0.1:<port>");
  }
  return text;
}

// The launcher's own grants with the loopback origin added to every scope of the HTTP commands.
framework::acl::ResolvedAcl acl_admitting(const std::string& server) {
  auto acl = context::build_resolved_acl();
  for (const auto& [key, grants] : acl.allowed_commands) {
    if (!key.starts_with("plugin:http|")) continue;
    for (const auto& grant : grants) {
      if (grant.scope_id) acl.command_scopes[*grant.scope_id].allow.push_back(framework::json{{"url", server}});
    }
  }
  return acl;
}

}  // namespace

int main() {
  launcher::run_with([] {
    // The server is added to the HTTP scope rather than reached as a production host through the
    // test proxy and CA, so the figures hold the bridge's cost and not TLS's or a proxy's.
    const std::string server = bench_server();
    auto built = context::build_generated_context();
    built.assets = context::make_window_bench_assets();
    built.config.app.windows.front().url = "index.html?server=" + server;
    built.authority = framework::acl::build_command_authority(context::build_permission_catalogue(),
                                                              acl_admitting(server),
                                                              framework::system::PathResolver(built.config.identifier));
    return built;
  });
  return 0;
}
