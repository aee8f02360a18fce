// Hands addresses and files to the desktop through GIO's default handlers. Safe for
// concurrent use.
#pragma once

#include "framework/runtime/app_handle.h"

namespace framework::gtk {

class GioShell final : public runtime::Shell {
 public:
  std::expected<void, std::string> open(const std::string& uri, const std::optional<std::string>& with) override;
  std::expected<void, std::string> reveal(const std::filesystem::path& path) override;
};

}  // namespace framework::gtk
