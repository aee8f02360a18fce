// The grants in their resolved, compiled-in form: which command keys may be called, from which
// windows, web views and origins, and the scope values the grants point to. Built once, then
// only read; safe for concurrent reads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/acl/label_glob.h"
#include "framework/base/json.h"
#include "framework/scope/url_pattern.h"

namespace framework::acl {

// Where a call comes from, as the admission classified it: the application's own pages (local)
// or another page, whose URL is kept.
struct Origin {
  bool local = false;
  std::string url;
};

// Which origins a grant admits: the application's own pages (no pattern; the default), or remote
// pages whose URL matches the pattern.
struct ExecutionContext {
  std::optional<scope::UrlPattern> remote;

  static ExecutionContext local() { return {}; }
  static ExecutionContext remote_matching(scope::UrlPattern pattern) { return {std::move(pattern)}; }

  bool is_local() const { return !remote.has_value(); }
  bool matches(const Origin& origin) const;
};

// One grant of a command key.
struct ResolvedCommand {
  std::optional<std::uint64_t> scope_id;
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  ExecutionContext context;
};

struct ResolvedScope {
  std::vector<json> allow;
  std::vector<json> deny;
};

struct ResolvedAcl {
  std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
  std::map<std::string, std::vector<ResolvedCommand>> denied_commands;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope> global_scopes;
};

}  // namespace framework::acl
