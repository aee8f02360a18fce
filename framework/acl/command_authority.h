// The command authority: answers, for every message of the page, which grants admit it, and
// hands the capabilities their scopes converted into their own entry types. Built once, lives as
// long as the process. Thread rule: one lock, `mutex()`. The admission holds it across
// resolve_access and app_manifest_present (the caller locks); the scope reads lock it themselves
// and return copies, so the checks run without it.
#pragma once

#include <any>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "framework/acl/permission_catalogue.h"
#include "framework/acl/resolved_acl.h"
#include "framework/scope/scope_context.h"
#include "framework/scope/scope_lists.h"
#include "framework/system/paths.h"

namespace framework::acl {

// The prefix of the failure text when a scope value does not convert into a capability's entry.
inline constexpr char k_scope_conversion_error[] = "error deserializing scope: ";

class CommandAuthority {
 public:
  CommandAuthority(PermissionCatalogue catalogue, ResolvedAcl acl, system::PathResolver paths);

  std::mutex& mutex() const { return mutex_; }

  // Caller holds mutex(). The grants of `key` that admit a call from this window, web view and
  // origin, in their stored order; nothing when the key is denied, not granted, or no grant
  // admits the call. The pointers stay valid as long as the authority.
  std::optional<std::vector<const ResolvedCommand*>> resolve_access(std::string_view key,
                                                                    std::string_view window_label,
                                                                    std::string_view webview_label,
                                                                    const Origin& origin) const;

  // Caller holds mutex(). Whether the catalogue holds a manifest of the application's own commands.
  bool app_manifest_present() const;

  // Takes the lock. The command scope of a call: the scopes of the admitting grants (in order,
  // grants without a scope skipped), allow lists joined and deny lists joined. `Entry` provides
  // `static std::expected<Entry, std::string> from_json(const json&, const scope::ScopeContext&)`.
  // Each scope is converted on first use and cached per scope id and entry type. Fails with
  // "error deserializing scope: " + reason.
  template <class Entry>
  std::expected<scope::ScopeLists<Entry>, std::string> command_scope(
      const std::vector<const ResolvedCommand*>& grants) const;

  // Takes the lock. The global scope of `capability` (empty lists when it has none), converted
  // and cached like command scopes.
  template <class Entry>
  std::expected<scope::ScopeLists<Entry>, std::string> global_scope(std::string_view capability) const;

  const system::PathResolver& paths() const { return paths_; }

 private:
  template <class Entry>
  std::expected<const scope::ScopeLists<Entry>*, std::string> converted(std::any& slot,
                                                                        const ResolvedScope& values) const;

  mutable std::mutex mutex_;
  PermissionCatalogue catalogue_;
  ResolvedAcl acl_;
  system::PathResolver paths_;
  // Converted scopes, keyed by scope (id or capability) and entry type; filled on first use.
  mutable std::map<std::pair<std::uint64_t, std::type_index>, std::any> command_cache_;
  mutable std::map<std::pair<std::string, std::type_index>, std::any, std::less<>> global_cache_;
};

// Takes both values over; called once when the application context is built.
std::unique_ptr<CommandAuthority> build_command_authority(PermissionCatalogue catalogue, ResolvedAcl acl,
                                                          system::PathResolver paths);

template <class Entry>
std::expected<const scope::ScopeLists<Entry>*, std::string> CommandAuthority::converted(
    std::any& slot, const ResolvedScope& values) const {
  if (auto* cached = std::any_cast<scope::ScopeLists<Entry>>(&slot)) return cached;
  const scope::ScopeContext context{paths_};
  scope::ScopeLists<Entry> lists;
  for (const auto& [source, target] : {std::pair{&values.allow, &lists.allow}, std::pair{&values.deny, &lists.deny}}) {
    target->reserve(source->size());
    for (const json& value : *source) {
      auto entry = Entry::from_json(value, context);
      if (!entry) return std::unexpected(k_scope_conversion_error + entry.error());
      target->push_back(std::move(*entry));
    }
  }
  // Only a complete conversion is kept, so a failing scope fails the same way on every call.
  slot = std::move(lists);
  return std::any_cast<scope::ScopeLists<Entry>>(&slot);
}

template <class Entry>
std::expected<scope::ScopeLists<Entry>, std::string> CommandAuthority::command_scope(
    const std::vector<const ResolvedCommand*>& grants) const {
  std::lock_guard lock(mutex_);
  scope::ScopeLists<Entry> joined;
  for (const ResolvedCommand* grant : grants) {
    if (grant == nullptr || !grant->scope_id) continue;
    const auto values = acl_.command_scopes.find(*grant->scope_id);
    if (values == acl_.command_scopes.end()) continue;
    auto lists = converted<Entry>(command_cache_[{*grant->scope_id, std::type_index(typeid(Entry))}], values->second);
    if (!lists) return std::unexpected(std::move(lists.error()));
    joined.allow.insert(joined.allow.end(), (*lists)->allow.begin(), (*lists)->allow.end());
    joined.deny.insert(joined.deny.end(), (*lists)->deny.begin(), (*lists)->deny.end());
  }
  return joined;
}

template <class Entry>
std::expected<scope::ScopeLists<Entry>, std::string> CommandAuthority::global_scope(
    std::string_view capability) const {
  std::lock_guard lock(mutex_);
  const auto values = acl_.global_scopes.find(std::string(capability));
  if (values == acl_.global_scopes.end()) return scope::ScopeLists<Entry>{};
  auto lists = converted<Entry>(global_cache_[{values->first, std::type_index(typeid(Entry))}], values->second);
  if (!lists) return std::unexpected(std::move(lists.error()));
  return **lists;
}

}  // namespace framework::acl
