// The launcher with a page of its own (tests/fixtures/channel-attack-page) whose script turns
// on its host: it takes the invoke key from the page bridge and hands it to pages of other
// origins. Everything else is the real launcher. The test's settings come from the
// environment, since the launcher itself reads none:
//   TORVI_TEST_PAGE_QUERY       the page's query text, after "index.html?";
//   TORVI_TEST_FRAME_SOURCES    sources added to the policy's frame-src (the attackers' frames);
//   TORVI_TEST_CONNECT_SOURCES  sources added to its connect-src (the command protocol).
#include <cstdlib>
#include <memory>
#include <string>

#include "context/app/generated_context.h"
#include "src/host/launcher.h"

namespace context {
std::unique_ptr<framework::assets::Assets> make_channel_attack_assets();
}

namespace {

void add_sources(std::string& policy, const std::string& directive, const char* sources) {
  if (sources == nullptr) return;
  const auto at = policy.find(directive);
  if (at == std::string::npos) return;
  policy.insert(at + directive.size(), std::string(" ") + sources);
}

}  // namespace

int main() {
  launcher::run_with([] {
    auto built = context::build_generated_context();
    built.assets = context::make_channel_attack_assets();
    auto& window = built.config.app.windows.front();
    if (const char* query = std::getenv("TORVI_TEST_PAGE_QUERY")) window.url = std::string("index.html?") + query;
    std::string& policy = *built.config.app.security.csp;
    add_sources(policy, "frame-src", std::getenv("TORVI_TEST_FRAME_SOURCES"));
    add_sources(policy, "connect-src", std::getenv("TORVI_TEST_CONNECT_SOURCES"));
    return built;
  });
  return 0;
}
