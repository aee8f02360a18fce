// The capabilities' manifests: each capability's commands and default order, and the texts of
// its default set. All but the file capability are made by the command rule alone, the opener
// with one permission more.
#include <span>
#include <string>
#include <string_view>

#include "context/acl/permission_catalogue_parts.h"
#include "framework/acl/permission_rules.h"

namespace context::catalogue {
namespace {

using framework::json;
using framework::acl::Permission;
using framework::acl::PermissionCatalogue;
using framework::acl::PermissionManifest;

// The command list is alphabetical, while the defaults list keeps the default set's own order;
// here `open` moves behind `save`, so the two tables cannot be merged into one.
constexpr std::string_view k_dialog_commands[] = {"ask", "confirm", "message", "open", "save"};
constexpr std::string_view k_dialog_defaults[] = {"ask", "confirm", "message", "save", "open"};
constexpr std::string_view k_dialog_description =
    "This permission set configures the types of dialogs\n"
    "available from the dialog plugin.\n"
    "\n"
    "#### Granted Permissions\n"
    "\n"
    "All dialog types are enabled.\n"
    "\n"
    "\n";

// Both tables hold the same four names. No URL is allowed by default: this manifest gets only a
// scope schema, never a scope entry, so the page must be given origins elsewhere.
constexpr std::string_view k_http_commands[] = {"fetch", "fetch_cancel", "fetch_read_body", "fetch_send"};
constexpr std::string_view k_http_defaults[] = {"fetch", "fetch_cancel", "fetch_read_body", "fetch_send"};
constexpr std::string_view k_http_description =
    "This permission set configures what kind of\n"
    "fetch operations are available from the http plugin.\n"
    "\n"
    "This enables all fetch operations but does not\n"
    "allow explicitly any origins to be fetched. This needs to\n"
    "be manually configured before usage.\n"
    "\n"
    "#### Granted Permissions\n"
    "\n"
    "All fetch operations are enabled.\n"
    "\n";

// `open_path` is a command but not a default, so the default set lets the page open URLs and
// reveal items but not open arbitrary paths.
constexpr std::string_view k_opener_commands[] = {"open_path", "open_url", "reveal_item_in_dir"};
constexpr std::string_view k_opener_defaults[] = {"open_url", "reveal_item_in_dir"};
constexpr std::string_view k_opener_description =
    "This permission set allows opening `mailto:`, `tel:`, `https://` and `http://` urls using their default "
    "application\n"
    "as well as reveal file in directories using default file explorer";

// This identifier is used twice, as the key of the extra permission and as the last member of the
// opener's default set; both uses must read the same constant or the set names a permission that
// does not exist.
constexpr std::string_view k_default_urls = "allow-default-urls";
constexpr std::string_view k_default_urls_description =
    "This enables opening `mailto:`, `tel:`, `https://` and `http://` urls using their default application.";
// Each pattern becomes one allow entry of the form {"url": pattern}, in this order; for example
// the first entry is {"url": "mailto:*"}.
constexpr std::string_view k_default_url_patterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

constexpr std::string_view k_os_commands[] = {
    "arch", "exe_extension", "family", "hostname", "locale", "os_type", "platform", "version"};
// Every command but `hostname`.
constexpr std::string_view k_os_defaults[] = {
    "arch", "exe_extension", "family", "locale", "os_type", "platform", "version"};
// Only `hostname` is left out of the defaults, matching the sentence in this text; the text is
// shown as written, typos included.
constexpr std::string_view k_os_description =
    "This permission set configures which\n"
    "operating system information are available\n"
    "to gather from the frontend.\n"
    "\n"
    "#### Granted Permissions\n"
    "\n"
    "All information except the host name are available.\n"
    "\n";

// Both process commands are defaults, in the same order as the command list.
constexpr std::string_view k_process_commands[] = {"exit", "restart"};
constexpr std::string_view k_process_defaults[] = {"exit", "restart"};
constexpr std::string_view k_process_description =
    "This permission set configures which\n"
    "process feeatures are by default exposed.\n"
    "\n"
    "#### Granted Permissions\n"
    "\n"
    "This enables to quit via `allow-exit` and restart via `allow-restart`\n"
    "the application.\n";

// Same four names as the command list, but `download_and_install` is the last member of the
// default set.
constexpr std::string_view k_updater_commands[] = {"check", "download", "download_and_install", "install"};
constexpr std::string_view k_updater_defaults[] = {"check", "download", "install", "download_and_install"};
constexpr std::string_view k_updater_description =
    "This permission set configures which kind of\n"
    "updater functions are exposed to the frontend.\n"
    "\n"
    "#### Granted Permissions\n"
    "\n"
    "The full workflow from checking for updates to installing them\n"
    "is enabled.\n"
    "\n";

// Wraps the framework command rule so that the constant arrays convert to spans and the
// description is copied into an owned string.
PermissionManifest rule_manifest(std::span<const std::string_view> commands, std::span<const std::string_view> defaults,
                                 std::string_view description) {
  return framework::acl::command_manifest(commands, defaults, std::string(description));
}

// The opener's rule manifest, plus a permission that admits no command but carries the addresses
// the default program may open; it closes the default set.
PermissionManifest opener_manifest() {
  // Starts from the plain rule manifest, so the opener's commands and default set exist before the
  // URL permission is added to them.
  PermissionManifest manifest = rule_manifest(k_opener_commands, k_opener_defaults, k_opener_description);
  Permission urls{.identifier = std::string(k_default_urls), .description = std::string(k_default_urls_description)};
  // The allow list is created empty first, so the `->` calls in the next line have a list to
  // append to.
  urls.scope.allow.emplace();
  for (std::string_view pattern : k_default_url_patterns) urls.scope.allow->push_back(json{{"url", pattern}});
  // `emplace` leaves any entry that already has this key untouched, so this identifier must not
  // collide with one the command rule produced.
  manifest.permissions.emplace(std::string(k_default_urls), std::move(urls));
  // Relies on the rule manifest having produced a default set; appending here makes the URL
  // permission that set's last member.
  manifest.default_set->permissions.emplace_back(k_default_urls);
  manifest.scope_schema = opener_scope_schema();
  return manifest;
}

// Unlike the opener, no scope entries are added: the HTTP capability only gets the schema that
// describes what an entry may look like.
PermissionManifest http_manifest() {
  PermissionManifest manifest = rule_manifest(k_http_commands, k_http_defaults, k_http_description);
  manifest.scope_schema = http_scope_schema();
  return manifest;
}

}  // namespace

// Each capability is keyed by its plain name. `emplace` keeps the first manifest under a key, so a
// second call would not replace these entries.
void add_capability_manifests(PermissionCatalogue& catalogue) {
  auto& manifests = catalogue.manifests;
  // The dialog, os, process and updater manifests are pure rule manifests; `fs`, `http` and
  // `opener` go through their own builders.
  manifests.emplace("dialog", rule_manifest(k_dialog_commands, k_dialog_defaults, k_dialog_description));
  manifests.emplace("fs", fs_manifest());
  manifests.emplace("http", http_manifest());
  manifests.emplace("opener", opener_manifest());
  manifests.emplace("os", rule_manifest(k_os_commands, k_os_defaults, k_os_description));
  manifests.emplace("process", rule_manifest(k_process_commands, k_process_defaults, k_process_description));
  manifests.emplace("updater", rule_manifest(k_updater_commands, k_updater_defaults, k_updater_description));
}

}  // namespace context::catalogue
