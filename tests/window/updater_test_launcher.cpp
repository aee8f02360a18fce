// The real launcher for the self-update window test: the generated context with two values of
// the test's own, the update key (made by the test, handed over in TORVI_TEST_UPDATER_PUBKEY)
// and a page that runs the launcher page's self-update routine (tests/fixtures/update-page);
// built once as version 1.1.1 and once as 1.1.2 (TORVI_TEST_VERSION).
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "context/app/generated_context.h"
#include "src/host/launcher.h"

namespace context {
std::unique_ptr<framework::assets::Assets> make_update_page_assets();
}

int main() {
  launcher::run_with([] {
    auto built = context::build_generated_context();
    const char* pubkey = std::getenv("TORVI_TEST_UPDATER_PUBKEY");
    if (pubkey == nullptr) throw std::runtime_error("TORVI_TEST_UPDATER_PUBKEY is not set");
    built.config.plugins.at("updater")["pubkey"] = pubkey;
    built.config.version = TORVI_TEST_VERSION;
    built.package_info.version = framework::context::SemVer::parse(TORVI_TEST_VERSION).value();
    built.assets = context::make_update_page_assets();
    return built;
  });
  return 0;
}
