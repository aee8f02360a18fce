// Holds web views to their navigation policy: the launcher's windows stay on the application's
// pages, outside addresses go to the system's default handler, refusals are logged, and windows
// that a script opens become popups (which it owns). It listens to WebKit's policy decisions,
// "create" requests and main-frame load events of every view it watches. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/navigation_policy.h"
#include "framework/gtk/popup_window.h"
#include "framework/runtime/app_handle.h"

namespace framework::gtk {

class NavigationGuard {
 public:
  // `shell` opens the addresses handed to the system; it must outlive the guard.
  explicit NavigationGuard(runtime::Shell& shell);
  ~NavigationGuard();
  NavigationGuard(const NavigationGuard&) = delete;
  NavigationGuard& operator=(const NavigationGuard&) = delete;

  // Keeps the web view of the launcher window `label` (shown in `window`) on the launcher
  // addresses of `policy`, loading `start_url` again should its top frame ever show anything
  // else. Its popups are centred on `window`. Call before the view loads anything.
  void watch_launcher(WebKitWebView* view, GtkWindow* window, std::string label, std::string start_url,
                      NavigationPolicy policy);

  // Closes every popup now (the launcher's last window has gone).
  void close_popups();

  std::size_t popup_count() const { return popups_.size(); }

 private:
  struct WatchedView;

  // Hands `watched` to `view` (it lives as long as the view) and listens to the view's policy
  // decisions and "create" requests.
  WatchedView* watch(WebKitWebView* view, std::unique_ptr<WatchedView> watched);
  bool decide(WatchedView& from, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  GtkWidget* create(WatchedView& from, WebKitWebView* opener, WebKitNavigationAction* action);
  bool load_failed(WatchedView& from, const char* uri, const GError* error);
  void committed(WatchedView& from, WebKitWebView* view);
  void carry_out(const NavigationDecision& decision, std::string_view asked, std::string_view what);
  void popup_destroyed(PopupWindow& popup);

  runtime::Shell& shell_;
  std::vector<std::unique_ptr<PopupWindow>> popups_;
};

}  // namespace framework::gtk
