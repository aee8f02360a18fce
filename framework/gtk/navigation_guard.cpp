/*
 * Holds WebKit views to a NavigationPolicy by attaching a WatchedView record to each watched view
 * and answering that view's signals through it. decide settles navigation, new-window and
 * main-document response decisions. create turns script-opened windows into PopupWindow objects.
 * Launcher views also report failed loads and commits, so a top-frame page outside the
 * application's addresses is replaced by the start URL. Verdicts other than Load go through
 * carry_out. Popups share the launcher's policy object, live in popups_, and are freed on an idle
 * turn after their window is destroyed, or together by close_popups.
 */
#include "framework/gtk/navigation_guard.h"

#include <utility>

#include "framework/base/log.h"
#include "framework/context/url.h"

namespace framework::gtk {
namespace {

constexpr char k_log_target[] = "framework::window";
// This is the key under which a view carries its WatchedView.
constexpr char k_watched_key[] = "framework-navigation-guard";

// A missing request or URI reads as an empty string, which the policy then judges like any other
// address.
std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// Links and forms that target a new window are never made popups; only scripts make those.
WindowOpener opener_of(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return WindowOpener::LinkOrForm;
    default:
      return WindowOpener::Script;
  }
}

// Only an origin is logged for popups. A URL that does not parse, or has an empty host, is logged
// whole.
std::string origin_of(const std::string& url) {
  auto parsed = context::Url::parse(url);
  return parsed && !parsed->host.empty() ? parsed->origin() : url;
}

}  // namespace

// Per-view state that every signal handler reaches through its gpointer, tying the view back to
// this guard and its policy.
struct NavigationGuard::WatchedView {
  WatchedView(NavigationGuard& guard, std::shared_ptr<const NavigationPolicy> policy, bool is_popup,
              std::string label, std::string start_url, GtkWindow* anchor)
      : guard(guard),
        policy(std::move(policy)),
        is_popup(is_popup),
        label(std::move(label)),
        start_url(std::move(start_url)),
        anchor(anchor) {
    // With a weak pointer, GObject sets anchor to null when the launcher window is finalized, so a
    // popup created later receives null and not a dangling window.
    if (anchor != nullptr) g_object_add_weak_pointer(G_OBJECT(anchor), reinterpret_cast<gpointer*>(&this->anchor));
  }
  ~WatchedView() {
    // If the window is already gone, GObject has cleared anchor and dropped the weak pointer
    // itself, so only a live one is removed.
    if (anchor != nullptr) g_object_remove_weak_pointer(G_OBJECT(anchor), reinterpret_cast<gpointer*>(&anchor));
  }
  WatchedView(const WatchedView&) = delete;
  WatchedView& operator=(const WatchedView&) = delete;

  std::string name() const { return is_popup ? "a popup window" : "the window `" + label + "`"; }

  NavigationGuard& guard;
  std::shared_ptr<const NavigationPolicy> policy;
  bool is_popup;
  std::string label;
  std::string start_url;
  GtkWindow* anchor;  // weak: the launcher window that popups are centred on
};

NavigationGuard::NavigationGuard(runtime::Shell& shell) : shell_(shell) {}

// Popups are closed and freed before the guard goes, since each holds a callback that captures
// this object.
NavigationGuard::~NavigationGuard() { close_popups(); }

void NavigationGuard::watch_launcher(WebKitWebView* view, GtkWindow* window, std::string label,
                                     std::string start_url, NavigationPolicy policy) {
  // The policy goes into a shared_ptr so every popup opened from this launcher judges with the
  // same policy object.
  WatchedView* watched =
      watch(view, std::make_unique<WatchedView>(*this, std::make_shared<const NavigationPolicy>(std::move(policy)),
                                                false, std::move(label), std::move(start_url), window));
  // Returning true from "load-failed" stops WebKit's own error page; load_failed decides which
  // failures keep it.
  g_signal_connect(view, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
                     auto* watched = static_cast<WatchedView*>(data);
                     return static_cast<gboolean>(watched->guard.load_failed(*watched, uri, error));
                   }),
                   watched);
  // Only launchers get these load handlers. Popups are watched for decisions and "create" alone,
  // so their empty start_url is never loaded.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                     auto* watched = static_cast<WatchedView*>(data);
                     if (event == WEBKIT_LOAD_COMMITTED) watched->guard.committed(*watched, view);
                   }),
                   watched);
}

NavigationGuard::WatchedView* NavigationGuard::watch(WebKitWebView* view, std::unique_ptr<WatchedView> owned) {
  // The record lives as long as the view; its handlers are gone before it is freed.
  WatchedView* watched = owned.release();
  g_object_set_data_full(G_OBJECT(view), k_watched_key, watched,
                         [](gpointer data) { delete static_cast<WatchedView*>(data); });
  // Returning true from "decide-policy" means the decision was taken here and WebKit must not
  // apply its default.
  g_signal_connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
                     auto* watched = static_cast<WatchedView*>(data);
                     return static_cast<gboolean>(watched->guard.decide(*watched, decision, type));
                   }),
                   watched);
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
                     auto* watched = static_cast<WatchedView*>(data);
                     return watched->guard.create(*watched, opener, action);
                   }),
                   watched);
  return watched;
}

// Returns true when the guard settled the decision by ignoring it, and false to leave WebKit's
// default. A launcher's navigation is judged by launcher_navigation and its main-document response
// by launcher_document. Every navigation or response of a popup goes to popup_navigation. Other
// decision types go on untouched.
bool NavigationGuard::decide(WatchedView& from, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  const NavigationPolicy& policy = *from.policy;
  std::string uri;
  NavigationDecision verdict;
  std::string what;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = request_uri(webkit_navigation_action_get_request(action));
      verdict = from.is_popup ? policy.popup_navigation(uri) : policy.launcher_navigation(uri);
      what = "a navigation of " + from.name();
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = request_uri(webkit_navigation_action_get_request(action));
      verdict = policy.new_window(uri, opener_of(action));
      // A popup is made when WebKit then asks for the view ("create").
      if (verdict.verdict == NavigationVerdict::OpenPopup) return false;
      what = "a new window from " + from.name();
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Only the document of the top frame is settled here; subframes and resources load as the
      // page's own policy lets them.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
      uri = request_uri(webkit_response_policy_decision_get_request(response));
      verdict = from.is_popup ? policy.popup_navigation(uri) : policy.launcher_document(uri);
      what = "a navigation of " + from.name();
      break;
    }
    default:
      return false;
  }
  // Load lets WebKit proceed. Any other verdict first cancels the request in WebKit and then
  // carries out the verdict, so an address sent to the system never also loads in the view.
  if (verdict.verdict == NavigationVerdict::Load) return false;
  webkit_policy_decision_ignore(decision);
  carry_out(verdict, uri, what);
  return true;
}

// The policy is asked again from the request. Any verdict other than OpenPopup is carried out
// here, and the null return tells WebKit to open no view.
GtkWidget* NavigationGuard::create(WatchedView& from, WebKitWebView* opener, WebKitNavigationAction* action) {
  std::string uri = request_uri(webkit_navigation_action_get_request(action));
  NavigationDecision verdict = from.policy->new_window(uri, opener_of(action));
  if (verdict.verdict != NavigationVerdict::OpenPopup) {
    carry_out(verdict, uri, "a new window from " + from.name());
    return nullptr;
  }
  // The popup gets the launcher's anchor, which may already be null, and reports its own
  // destruction to popup_destroyed.
  auto popup = std::make_unique<PopupWindow>(opener, from.anchor, [this](PopupWindow& gone) { popup_destroyed(gone); });
  WebKitWebView* view = popup->web_view();
  // The popup's record shares the launcher's policy and has is_popup set, so its navigations go
  // through popup_navigation. Label and start URL are left empty.
  watch(view, std::make_unique<WatchedView>(*this, from.policy, true, std::string(), std::string(), from.anchor));
  popups_.push_back(std::move(popup));
  log::info(k_log_target, from.name() + " opened a popup window for " + origin_of(verdict.url));
  // WebKit takes the returned widget as the new window's view.
  return GTK_WIDGET(view);
}

// The return value follows "load-failed": false keeps WebKit's error page and true suppresses it.
bool NavigationGuard::load_failed(WatchedView& from, const char* uri, const GError* error) {
  const std::string failed = uri != nullptr ? uri : "";
  // The application's own page failing is worth WebKit's error page.
  if (from.policy->is_launcher_address(failed)) return false;
  // Stopped here already (a refused document) or by the page itself: nothing more to do.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return true;
  }
  // An outside address that could not even be reached: it was still meant for the desktop, and
  // no error page replaces the launcher's page.
  carry_out(from.policy->launcher_document(failed), failed, "a navigation of " + from.name());
  return true;
}

void NavigationGuard::committed(WatchedView& from, WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string shown = uri != nullptr ? uri : "";
  // An application page committing needs nothing. Any other top-frame address, an empty one
  // included, leads to a reload of start_url.
  if (from.policy->is_launcher_address(shown)) return;
  // WebKit asks about about:blank and about:srcdoc without saying whether the top frame or a
  // subframe is going there, and never asks about their documents: the top frame can only be
  // brought back.
  log::warn(k_log_target, from.name() + " left the application's pages for " + shown + "; its page is loaded again");
  webkit_web_view_load_uri(view, from.start_url.c_str());
}

// asked is the address the page requested and appears only in refusal logs. decision.url is what
// goes to the shell and its log.
void NavigationGuard::carry_out(const NavigationDecision& decision, std::string_view asked, std::string_view what) {
  switch (decision.verdict) {
    case NavigationVerdict::OpenInSystem: {
      log::info(k_log_target, std::string(what) + " to " + decision.url + " goes to the system's default handler");
      // A failure to open is only logged; the view's own request has already been stopped.
      if (auto opened = shell_.open(decision.url, std::nullopt); !opened) {
        log::warn(k_log_target, "the system's default handler could not open " + decision.url + ": " + opened.error());
      }
      break;
    }
    case NavigationVerdict::Refuse:
      log::warn(k_log_target, "refused " + std::string(what) + " to " + std::string(asked) + ": " + decision.reason);
      break;
    // Load and OpenPopup need no action here, since decide and create deal with both before
    // calling.
    case NavigationVerdict::Load:
    case NavigationVerdict::OpenPopup:
      break;
  }
}

// A popup not found in popups_, such as one already moved out by close_popups, is left alone for
// its current owner to free.
void NavigationGuard::popup_destroyed(PopupWindow& gone) {
  for (auto it = popups_.begin(); it != popups_.end(); ++it) {
    if (it->get() != &gone) continue;
    // Its own "destroy" handler is still running: free it on the next turn of the loop.
    PopupWindow* raw = it->release();
    popups_.erase(it);
    g_idle_add(
        +[](gpointer data) -> gboolean {
          delete static_cast<PopupWindow*>(data);
          return G_SOURCE_REMOVE;
        },
        raw);
    return;
  }
}

void NavigationGuard::close_popups() {
  // popups_ is moved out before closing, so popup_destroyed, if close_now sets it off, finds
  // nothing to erase or schedule. The popups are then freed once, when closing goes out of scope.
  // clear makes popups_ surely empty, as a moved-from vector's contents are unspecified.
  std::vector<std::unique_ptr<PopupWindow>> closing = std::move(popups_);
  popups_.clear();
  for (auto& popup : closing) popup->close_now();
}

}  // namespace framework::gtk
