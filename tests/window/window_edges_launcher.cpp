// The launcher with a page of its own (tests/fixtures/window-edges-page) that opens popups, tries
// to leave the window's page and takes drops; everything else is the real launcher. Two test
// settings come from the environment, since the launcher itself reads none:
//   TORVI_TEST_SERVER      the loopback server's origin: handed to the page as its `server`
//                          parameter and added to the policy's frame sources for the page's frame;
//   TORVI_TEST_UNANSWERED  a loopback address where nothing listens, the page's `unanswered`;
//   TORVI_TEST_DRAG_DROP   "0" turns the window's native drop handling off.
#include <cstdlib>
#include <memory>
#include <string>

#include "context/app/generated_context.h"
#include "src/host/launcher.h"

namespace context {
std::unique_ptr<framework::assets::Assets> make_window_edges_assets();
}

int main() {
  launcher::run_with([] {
    auto built = context::build_generated_context();
    built.assets = context::make_window_edges_assets();
    auto& window = built.config.app.windows.front();
    if (const char* server = std::getenv("TORVI_TEST_SERVER")) {
      window.url = std::string("index.html?server=") + server;
      if (const char* unanswered = std::getenv("TORVI_TEST_UNANSWERED")) window.url += std::string("&unanswered=") + unanswered;
      std::string& policy = *built.config.app.security.csp;
      policy.insert(policy.find("frame-src") + std::string("frame-src").size(), std::string(" ") + server);
    }
    if (const char* drops = std::getenv("TORVI_TEST_DRAG_DROP"); drops != nullptr && std::string(drops) == "0") {
      window.drag_drop_enabled = false;
    }
    return built;
  });
  return 0;
}
