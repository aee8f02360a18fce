// The launcher with a page of its own that exercises the page bridge (tests/fixtures/bridge-page)
// in place of the front end; everything else is the real launcher.
#include <memory>

#include "context/app/generated_context.h"
#include "src/host/launcher.h"

namespace context {
std::unique_ptr<framework::assets::Assets> make_bridge_check_assets();
}

int main() {
  launcher::run_with([] {
    auto built = context::build_generated_context();
    built.assets = context::make_bridge_check_assets();
    return built;
  });
  return 0;
}
