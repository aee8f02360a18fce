// Where the launcher's windows and popups may go, as tables of addresses a page can ask for,
// look-alikes of the application's own origin among them.
#include "framework/gtk/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using framework::gtk::NavigationDecision;
using framework::gtk::NavigationPolicy;
using framework::gtk::NavigationVerdict;
using framework::gtk::WindowOpener;

constexpr auto Load = NavigationVerdict::Load;
constexpr auto System = NavigationVerdict::OpenInSystem;
constexpr auto Popup = NavigationVerdict::OpenPopup;
constexpr auto Refuse = NavigationVerdict::Refuse;

NavigationPolicy app_policy() { return {"torvi://localhost", "torvi://localhost/", {"torvi", "torvi-ipc"}}; }

struct Case {
  const char* url;
  NavigationVerdict verdict;
  const char* acted_on = nullptr;  // the address handed on, when it differs from `url`
};

void expect_decision(const NavigationDecision& decision, const Case& row) {
  EXPECT_EQ(decision.verdict, row.verdict);
  if (row.verdict == Refuse) {
    EXPECT_TRUE(decision.url.empty());
    EXPECT_FALSE(decision.reason.empty());
  } else {
    EXPECT_EQ(decision.url, row.acted_on ? row.acted_on : row.url);
    EXPECT_TRUE(decision.reason.empty());
  }
}

// The top frame's document: the app origin only, outside addresses to the desktop.
TEST(NavigationPolicy, TheLauncherShowsOnlyTheApplicationsPages) {
  const Case cases[] = {
      {"torvi://localhost/", Load},
      {"torvi://localhost/index.html?x=1#top", Load},
      {"TORVI://LOCALHOST/a", Load, "torvi://localhost/a"},
      // Look-alikes of the app origin.
      {"torvi://localhost:1/", Refuse},
      {"torvi://localhost.evil.example/", Refuse},
      {"torvi://evil.example/", Refuse},
      {"torvi://user@localhost/", Refuse},
      {"torvi-ipc://localhost/log_to_file", Refuse},
      {"http://torvi.localhost/", System},
      {"https://torvi.localhost:8443/", System},
      // Outside addresses that the desktop opens.
      {"https://example.com/a?b=c#d", System},
      {"http://127.0.0.1:9/", System},
      {"mailto:someone@example.com", System},
      {"tel:+15550100", System},
      // Everything else goes nowhere.
      {"file:///etc/passwd", Refuse},
      {"about:blank", Refuse},
      {"about:srcdoc", Refuse},
      {"data:text/html,<p>x</p>", Refuse},
      {"blob:torvi://localhost/0b8c4a4e-9d7e-4a38-a7a0-7d0c4f7d5c31", Refuse},
      {"javascript:alert(1)", Refuse},
      {"ftp://example.com/", Refuse},
      {"not an address", Refuse},
      {"", Refuse},
  };
  const auto policy = app_policy();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    expect_decision(policy.launcher_document(row.url), row);
  }
}

// Before WebKit says which frame navigates, whatever a subframe may hold still loads; the rest is
// settled at once, so no request leaves for it.
TEST(NavigationPolicy, NavigationsOfUnknownFrameLeaveTheTopFrameToItsDocumentCheck) {
  const Case cases[] = {
      {"torvi://localhost/", Load},
      {"https://www.youtube.com/embed/x", Load},
      {"http://example.com/", Load},
      {"about:blank", Load},
      {"about:srcdoc", Load},
      {"data:text/html,x", Load},
      {"blob:https://www.youtube.com/0b8c4a4e", Load},
      {"mailto:someone@example.com", System},
      {"tel:+15550100", System},
      {"file:///home/player/Downloads/notes.txt", Refuse},
      {"torvi-ipc://localhost/log_to_file", Refuse},
      {"torvi://evil.example/", Refuse},
      {"about:config", Refuse},
      {"ftp://example.com/", Refuse},
  };
  const auto policy = app_policy();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    expect_decision(policy.launcher_navigation(row.url), row);
  }
}

// A window whose page starts elsewhere (a development server) keeps that one page as well.
TEST(NavigationPolicy, ARemoteStartPageIsAdmittedAsItselfOnly) {
  const NavigationPolicy policy("torvi://localhost", "http://127.0.0.1:1420/start.html#intro", {"torvi", "torvi-ipc"});
  const Case cases[] = {
      {"http://127.0.0.1:1420/start.html", Load},
      {"http://127.0.0.1:1420/start.html#other", Load},
      {"http://127.0.0.1:1420/start.html?x", System},
      {"http://127.0.0.1:1420/other.html", System},
      {"http://127.0.0.1:1421/start.html", System},
      {"https://127.0.0.1:1420/start.html", System},
      {"torvi://localhost/", Load},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    expect_decision(policy.launcher_document(row.url), row);
  }
}

// Popups browse freely but never reach the application's own schemes.
TEST(NavigationPolicy, PopupsNeverReachTheApplicationsSchemes) {
  const Case cases[] = {
      {"https://auth.example.com/login?x=1", Load},
      {"http://127.0.0.1:8080/", Load},
      {"about:blank", Load},
      {"data:text/html,x", Load},
      {"torvi://localhost/", Refuse},
      {"TORVI://localhost/", Refuse},
      {"torvi://evil.example/", Refuse},
      {"torvi-ipc://localhost/log_to_file", Refuse},
      {"mailto:help@example.com", System},
      {"tel:+15550100", System},
      {"not an address", Refuse},
  };
  const auto policy = app_policy();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    expect_decision(policy.popup_navigation(row.url), row);
  }
}

// Only a script makes a popup; a link or form with a new window goes to the desktop, and nothing
// opens the application's own addresses in a new window.
TEST(NavigationPolicy, NewWindowsFromScriptsArePopupsFromLinksGoToTheDesktop) {
  struct WindowCase {
    const char* url;
    WindowOpener opener;
    NavigationVerdict verdict;
    const char* acted_on = nullptr;
  };
  const WindowCase cases[] = {
      {"https://auth.example.com/login", WindowOpener::Script, Popup},
      {"http://127.0.0.1:8080/popup.html", WindowOpener::Script, Popup},
      {"", WindowOpener::Script, Popup, "about:blank"},
      {"about:blank", WindowOpener::Script, Popup},
      {"mailto:a@example.com", WindowOpener::Script, System},
      {"torvi://localhost/", WindowOpener::Script, Refuse},
      {"torvi-ipc://localhost/greet", WindowOpener::Script, Refuse},
      {"file:///etc/passwd", WindowOpener::Script, Refuse},
      {"data:text/html,x", WindowOpener::Script, Refuse},
      {"javascript:alert(1)", WindowOpener::Script, Refuse},
      {"https://explorer.example.com/address/0x1", WindowOpener::LinkOrForm, System},
      {"tel:+15550100", WindowOpener::LinkOrForm, System},
      {"torvi://localhost/other", WindowOpener::LinkOrForm, Refuse},
      {"about:blank", WindowOpener::LinkOrForm, Refuse},
      {"file:///etc/passwd", WindowOpener::LinkOrForm, Refuse},
  };
  const auto policy = app_policy();
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.url) + (row.opener == WindowOpener::Script ? " (script)" : " (link)"));
    expect_decision(policy.new_window(row.url, row.opener), {row.url, row.verdict, row.acted_on});
  }
}

}  // namespace
