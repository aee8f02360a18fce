// The page content an application carries, as the framework reaches it: four operations over an
// immutable table. Implementations must be safe for concurrent use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace framework::runtime {
class AppHandle;
}

namespace framework::assets {

enum class CspHashKind : std::uint64_t { Script = 0, Style = 1 };

// One source expression for a policy, e.g. "'sha256-<44 base64 chars>'".
struct CspHashRecord {
  CspHashKind kind;
  std::string_view text;
};

class Assets {
 public:
  virtual ~Assets() = default;

  // Called once at start-up after the windows exist, right before the start-up hook.
  virtual void setup_assets(runtime::AppHandle& app) = 0;

  // The plain content of the asset with `key` in a new buffer, or nothing when the key is absent
  // or its stored data cannot be decoded.
  virtual std::optional<std::vector<std::uint8_t>> get_asset(std::string_view key) const = 0;

  // (key, stored bytes) of every asset, in table order; views of constant data.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iter_assets() const = 0;

  // The global records, then the records of the page `key` (if it has any); views.
  virtual std::vector<CspHashRecord> asset_csp_hashes(std::string_view key) const = 0;
};

}  // namespace framework::assets
