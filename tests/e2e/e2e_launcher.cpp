// The launcher with the end-to-end tier's test page (frontend/e2e) in place of the front end:
// the real generated context, grants, scopes, policy and host, only the asset table replaced.
#include <memory>

#include "context/app/generated_context.h"
#include "src/host/launcher.h"

namespace context {
std::unique_ptr<framework::assets::Assets> make_e2e_page_assets();
}

int main() {
  launcher::run_with([] {
    auto built = context::build_generated_context();
    built.assets = context::make_e2e_page_assets();
    return built;
  });
  return 0;
}
