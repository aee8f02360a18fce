/*
 * Decides whether the page's command calls are admitted, using the compiled-in grants. The grant
 * pointers that resolve_access returns are passed to the header's scope templates, and callers
 * hold the authority's lock around both queries.
 */
#include "framework/acl/command_authority.h"

namespace framework::acl {
namespace {

// An empty list never matches, so a grant lacking one kind of pattern can admit only through the
// other.
bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  for (const LabelPattern& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

CommandAuthority::CommandAuthority(PermissionCatalogue catalogue, ResolvedAcl acl, system::PathResolver paths)
    : catalogue_(std::move(catalogue)), acl_(std::move(acl)), paths_(std::move(paths)) {}

std::optional<std::vector<const ResolvedCommand*>> CommandAuthority::resolve_access(
    std::string_view key, std::string_view window_label, std::string_view webview_label,
    const Origin& origin) const {
  const std::string name(key);
  // A denial wins: a key both denied and allowed yields nothing.
  if (acl_.denied_commands.contains(name)) return std::nullopt;
  const auto grants = acl_.allowed_commands.find(name);
  if (grants == acl_.allowed_commands.end()) return std::nullopt;

  std::vector<const ResolvedCommand*> admitting;
  for (const ResolvedCommand& grant : grants->second) {
    // Grants meant for the other kind of origin are skipped before any label is tested.
    if (!grant.context.matches(origin)) continue;
    // A web-view pattern decides first; the window's label is the fallback.
    if (any_matches(grant.webview_patterns, webview_label) || any_matches(grant.window_patterns, window_label)) {
      admitting.push_back(&grant);
    }
  }
  // No admitting grant is reported the same way as an absent key.
  if (admitting.empty()) return std::nullopt;
  return admitting;
}

bool CommandAuthority::app_manifest_present() const { return catalogue_.manifests.contains(k_app_manifest_name); }

std::unique_ptr<CommandAuthority> build_command_authority(PermissionCatalogue catalogue, ResolvedAcl acl,
                                                          system::PathResolver paths) {
  return std::make_unique<CommandAuthority>(std::move(catalogue), std::move(acl), std::move(paths));
}

}  // namespace framework::acl
