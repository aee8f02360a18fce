// Content-security policy of a served page: the compiled policy text parsed into directives, the
// page's hashes and nonces added, and the header written back. Each page response builds its own
// map; nothing here is shared between threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework::serving {

// The words a page's markup may carry where a fresh nonce is wanted.
inline constexpr std::string_view k_script_nonce_placeholder = "__SCRIPT_NONCE__";
inline constexpr std::string_view k_style_nonce_placeholder = "__STYLE_NONCE__";

// Directive name -> source expressions. Lookup is by name; the order of directives carries no
// meaning for the policy, but it is kept (first appearance, then additions) so that the header
// reads the same from one response to the next.
class PolicyMap {
 public:
  // Pieces between ";" are trimmed and split into words at white space; the first word names the
  // directive and the rest are its sources. Empty pieces and empty words are skipped. A later
  // directive of the same name replaces the sources of an earlier one.
  static PolicyMap parse(std::string_view policy);

  // nullptr when the map has no such directive.
  const std::vector<std::string>* find(std::string_view name) const;
  std::vector<std::string>& sources(std::string_view name);  // created empty when absent

  // "name source source; name source" (no trailing separator; no blank after a bare name).
  std::string header() const;

  const std::vector<std::pair<std::string, std::vector<std::string>>>& directives() const { return directives_; }

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> directives_;
};

// A draw from the system's random source, or nothing when it cannot be read.
using NonceSource = std::function<std::optional<std::uint64_t>()>;

// 8 bytes from getrandom(2), read as an unsigned 64-bit number.
std::optional<std::uint64_t> system_nonce();

// Replaces each `placeholder` in `page`, from the start onward, with a fresh nonce in decimal;
// then, if any nonce or hash exists, makes sure `directive` lists "'self'" and appends
// "'nonce-N'" per nonce and every hash, in order. Otherwise `map` is left unchanged. When the
// random source fails, the placeholder is removed and no nonce is granted, so the element it
// marked does not run rather than run under a guessable nonce; an error record is logged.
void add_policy_sources(std::string& page, std::string_view placeholder, PolicyMap& map, std::string_view directive,
                        const std::vector<std::string_view>& hashes);
void add_policy_sources(std::string& page, std::string_view placeholder, PolicyMap& map, std::string_view directive,
                        const std::vector<std::string_view>& hashes, const NonceSource& nonce_source);

}  // namespace framework::serving
