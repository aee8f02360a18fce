/*
 * Reads an update feed's release document, which arrives as parsed JSON. parse_release checks the
 * version, notes and pub_date and keeps the whole document. release_download later picks from that
 * document the URL and signature for a target such as the one current_target builds. Every failure
 * is a text that names the member at fault.
 */
#include "framework/plugins/updater/release.h"

#include "framework/plugins/os/os_facts.h"

namespace framework::plugins::updater {
namespace {

// An optional text member: absent and null are both "none".
std::expected<std::optional<std::string>, std::string> optional_text(const json& object, const char* name) {
  auto found = object.find(name);
  // Absent and null members both give nullopt; any other type that is not a string is an error.
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) return std::unexpected(std::string("`") + name + "` is not a text");
  return found->get<std::string>();
}

std::expected<std::string, std::string> required_text(const json& object, const char* name, const std::string& where) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) {
    return std::unexpected("the release has no `" + std::string(name) + "` text " + where);
  }
  return found->get<std::string>();
}

}  // namespace

// The document is kept as raw in the Release, because release_download reads the platform entries
// from it later.
std::expected<Release, std::string> parse_release(const json& document) {
  if (!document.is_object()) return std::unexpected("the release document is not an object");
  auto version = document.find("version");
  if (version == document.end() || !version->is_string()) return std::unexpected("the release has no `version` text");
  auto parsed = context::SemVer::parse(version->get<std::string>());
  if (!parsed) return std::unexpected("the release's `version` is not a semantic version: " + parsed.error());
  auto notes = optional_text(document, "notes");
  if (!notes) return std::unexpected(notes.error());
  auto pub_date = optional_text(document, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  return Release{std::move(*parsed), std::move(*notes), std::move(*pub_date), document};
}

std::expected<ReleaseDownload, std::string> release_download(const Release& release, std::string_view target) {
  const json& document = release.raw;
  auto platforms = document.find("platforms");
  // Once `platforms` is present and not null, the top-level url and signature are never used, even
  // if the target is missing from it.
  if (platforms != document.end() && !platforms->is_null()) {
    std::string where = "for the platform `" + std::string(target) + "`";
    if (!platforms->is_object()) return std::unexpected("the release's `platforms` is not an object");
    auto entry = platforms->find(std::string(target));
    if (entry == platforms->end()) {
      return std::unexpected("the platform `" + std::string(target) + "` is not among the release's `platforms`");
    }
    if (!entry->is_object()) return std::unexpected("the release's entry " + where + " is not an object");
    auto url = required_text(*entry, "url", where);
    if (!url) return std::unexpected(url.error());
    auto signature = required_text(*entry, "signature", where);
    if (!signature) return std::unexpected(signature.error());
    return ReleaseDownload{std::move(*url), std::move(*signature)};
  }
  // With no `platforms`, or a null one, a single url and signature at the top level serve every
  // target.
  auto url = required_text(document, "url", "at its top level");
  if (!url) return std::unexpected(url.error());
  auto signature = required_text(document, "signature", "at its top level");
  if (!signature) return std::unexpected(signature.error());
  return ReleaseDownload{std::move(*url), std::move(*signature)};
}

// Example: "linux-x86_64", the key that release_download looks up under `platforms`.
std::string current_target() { return std::string(os_facts::k_platform) + "-" + std::string(os_facts::arch()); }

}  // namespace framework::plugins::updater
