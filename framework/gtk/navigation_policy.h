// Where a web view may go. The launcher's windows stay on the application's own pages (its origin
// and the window's start address); outside addresses that the desktop can open (http, https,
// mailto, tel) go to the system's default handler; anything else is refused. Windows that a
// script opens become popups, which never reach the application's own schemes; windows that a
// link or form asks for always go to the default handler. Knows nothing of the toolkit. Plain
// value; safe for concurrent use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace framework::gtk {

enum class NavigationVerdict {
  Load,          // let the web view go there
  OpenInSystem,  // hand the address to the system's default handler instead
  OpenPopup,     // (new windows only) open it in a popup window
  Refuse,        // go nowhere
};

struct NavigationDecision {
  NavigationVerdict verdict = NavigationVerdict::Refuse;
  // The address to act on, in the canonical form it was checked in (empty when refused).
  std::string url;
  // Why it is refused (empty otherwise).
  std::string reason;
};

// What asked for a new window.
enum class WindowOpener { LinkOrForm, Script };

class NavigationPolicy {
 public:
  // `app_origin`: "scheme://host" of the embedded pages. `start_url`: the address the window was
  // first loaded with (an app page, or a remote page in a development set-up). `app_schemes`:
  // every scheme the application serves itself (the pages' and the command protocol's).
  NavigationPolicy(std::string app_origin, std::string start_url, std::vector<std::string> app_schemes);

  // A navigation in a launcher window. WebKit asks before it says which frame is going, so this
  // settles only what no frame of the page may load (the top frame's own document is settled by
  // `launcher_document`): addresses that may fill a subframe (http, https, about:blank,
  // about:srcdoc, data, blob) load; mailto and tel go to the system; the rest is refused.
  NavigationDecision launcher_navigation(std::string_view url) const;

  // The document about to become (or having become) the launcher window's top document.
  NavigationDecision launcher_document(std::string_view url) const;

  // A navigation in a popup, any frame: the application's schemes are refused, mailto and tel go
  // to the system, the rest loads as in a browser.
  NavigationDecision popup_navigation(std::string_view url) const;

  // A new window asked for by a page (the launcher's or a popup's). An empty address means a
  // blank window.
  NavigationDecision new_window(std::string_view url, WindowOpener opener) const;

  // True for the addresses the launcher's top frame may show.
  bool is_launcher_address(std::string_view url) const;

 private:
  std::string app_origin_;
  std::string start_url_;  // canonical, without fragment; empty when it does not parse
  std::vector<std::string> app_schemes_;
};

}  // namespace framework::gtk
