/*
 * Decides, for each address a web view is about to load or open, whether it loads, goes to the
 * system's default handler, opens as a popup or is refused with a reason. Every public method
 * parses the text first and refuses what does not parse. The launcher's checks rest on
 * is_launcher_address, which matches the app origin or the start address that the constructor
 * stored once without its fragment. launcher_navigation widens launcher_document for subframe
 * content, and new_window sorts requests by what opened the window.
 */
#include "framework/gtk/navigation_policy.h"

#include <algorithm>
#include <array>
#include <optional>

#include "framework/context/url.h"

namespace framework::gtk {
namespace {

using context::Url;

// What the desktop's default handlers take from us, as the opener's link rule has it.
constexpr std::array<std::string_view, 4> k_system_schemes = {"http", "https", "mailto", "tel"};

std::optional<Url> parse(std::string_view text) {
  auto url = Url::parse(text);
  if (!url) return std::nullopt;
  return std::move(*url);
}

bool is_system_scheme(const Url& url) {
  return std::find(k_system_schemes.begin(), k_system_schemes.end(), url.scheme) != k_system_schemes.end();
}

bool is_web(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

bool is_blank(const Url& url) { return url.scheme == "about" && url.host.empty() && url.path == "blank"; }

// What a frame's document may be built from before anything is fetched.
bool is_frame_content(const Url& url) {
  if (url.scheme == "about") return url.host.empty() && (url.path == "blank" || url.path == "srcdoc");
  return url.scheme == "data" || url.scheme == "blob";
}

// Takes the address by value, so clearing the fragment leaves the caller's copy alone; two
// addresses that differ only after "#" give the same text.
std::string without_fragment(Url url) {
  url.fragment.reset();
  return url.to_string();
}

NavigationDecision load(const Url& url) { return {NavigationVerdict::Load, url.to_string(), {}}; }
NavigationDecision open_in_system(const Url& url) { return {NavigationVerdict::OpenInSystem, url.to_string(), {}}; }
NavigationDecision open_popup(const Url& url) { return {NavigationVerdict::OpenPopup, url.to_string(), {}}; }
NavigationDecision refuse(std::string reason) { return {NavigationVerdict::Refuse, {}, std::move(reason)}; }

constexpr char k_not_an_address[] = "not an absolute address";

}  // namespace

NavigationPolicy::NavigationPolicy(std::string app_origin, std::string start_url, std::vector<std::string> app_schemes)
    : app_origin_(std::move(app_origin)), app_schemes_(std::move(app_schemes)) {
  // An unparsable start address leaves start_url_ empty, and is_launcher_address then accepts only
  // the app origin.
  if (auto start = parse(start_url)) start_url_ = without_fragment(std::move(*start));
}

bool NavigationPolicy::is_launcher_address(std::string_view text) const {
  auto url = parse(text);
  if (!url) return false;
  // The app origin by scheme, host and port; a start page elsewhere only as itself.
  if (url->origin() == app_origin_ && url->username.empty() && url->password.empty()) return true;
  // Compared as canonical text without fragment, so the start page with any "#..." still matches,
  // but another path or query on that host does not.
  return !start_url_.empty() && without_fragment(*url) == start_url_;
}

NavigationDecision NavigationPolicy::launcher_document(std::string_view text) const {
  auto url = parse(text);
  if (!url) return refuse(k_not_an_address);
  if (is_launcher_address(text)) return load(*url);
  if (is_system_scheme(*url)) return open_in_system(*url);
  return refuse("the launcher's window shows only the application's pages");
}

NavigationDecision NavigationPolicy::launcher_navigation(std::string_view text) const {
  auto url = parse(text);
  if (!url) return refuse(k_not_an_address);
  if (is_launcher_address(text)) return load(*url);
  // A subframe may load these; if it is the top frame, its document is stopped before it shows.
  if (is_web(*url) || is_frame_content(*url)) return load(*url);
  // Only addresses that are neither web nor frame content reach here, so launcher_document can
  // only send mailto or tel to the system or refuse.
  return launcher_document(text);
}

NavigationDecision NavigationPolicy::popup_navigation(std::string_view text) const {
  auto url = parse(text);
  if (!url) return refuse(k_not_an_address);
  // Each scheme given at construction is compared exactly; an empty list refuses nothing here.
  if (std::find(app_schemes_.begin(), app_schemes_.end(), url->scheme) != app_schemes_.end()) {
    return refuse("a popup never shows the application's own addresses");
  }
  if (url->scheme == "mailto" || url->scheme == "tel") return open_in_system(*url);
  return load(*url);
}

NavigationDecision NavigationPolicy::new_window(std::string_view text, WindowOpener opener) const {
  // An empty address is read as about:blank, so a script opening a window with no address gets a
  // blank popup, while a link asking for one is refused.
  auto url = parse(text.empty() ? std::string_view("about:blank") : text);
  if (!url) return refuse(k_not_an_address);
  // Traced: a link to https goes to the system; a script opening https passes on, since only
  // mailto and tel leave a script's request here.
  if (is_system_scheme(*url) && (opener == WindowOpener::LinkOrForm || !is_web(*url))) return open_in_system(*url);
  if (opener == WindowOpener::LinkOrForm) return refuse("a link or form opens outside addresses only");
  if (is_web(*url) || is_blank(*url)) return open_popup(*url);
  return refuse("a popup opens only web addresses or a blank page");
}

}  // namespace framework::gtk
