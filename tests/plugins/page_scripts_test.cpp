// The capabilities' page scripts, run in a real JavaScript engine (Node.js) against a stand-in
// window and bridge.
#include <gtest/gtest.h>

#include <cstdio>

#include "framework/base/json.h"
#include "framework/plugins/dialog/dialog_plugin.h"
#include "framework/plugins/opener/opener_plugin.h"
#include "framework/plugins/os/os_plugin.h"
#include "tests/support/node_runner.h"

namespace {

using framework::json;

// Runs the program in Node and parses what it prints. Parsing with exceptions off gives a
// discarded value on bad output, and a Node failure gives the string "node failed", so the
// callers' is_object or is_array asserts fail and print either one.
json run(const std::string& program) {
  auto output = torvi::testing::run_node(program);
  if (!output) return json("node failed");
  return json::parse(*output, nullptr, false);
}

// Reads the running kernel's release, which the OS script should report as its version. The
// trailing newline is stripped; if nothing is read, the result is empty.
std::string kernel_release() {
  FILE* pipe = ::popen("uname -r", "r");
  char buffer[256] = {};
  std::string text = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
  ::pclose(pipe);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class PageScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without Node the tests are skipped rather than failed.
    if (!torvi::testing::node_available()) GTEST_SKIP() << "node is not installed";
  }
};

TEST_F(PageScripts, OsFactsAreAReadOnlyHiddenGlobal) {
  const std::string script = framework::plugins::make_os_plugin()->page_script();
  // window starts empty, so Object.keys(window) shows whether the script added any enumerable
  // property.
  json result = run("globalThis.window = {};\n" + script + R"js(
const facts = window.__TORVI_OS__;
const replaced = (function () { 'use strict'; try { window.__TORVI_OS__ = {}; return true; } catch (e) { return false; } })();
const changed = (function () { 'use strict'; try { facts.platform = 'x'; return true; } catch (e) { return false; } })();
console.log(JSON.stringify({ keys: Object.keys(window), facts, replaced, changed, same: window.__TORVI_OS__ === facts }));
)js");
  ASSERT_TRUE(result.is_object()) << result.dump();
  // An empty key list means __TORVI_OS__ was defined but not enumerable.
  EXPECT_EQ(result["keys"], json::array());
  // These expected facts only hold on Linux running on x86_64.
  EXPECT_EQ(result["facts"], (json{{"eol", "\n"}, {"os_type", "linux"}, {"platform", "linux"}, {"family", "unix"},
                                   {"version", kernel_release()}, {"arch", "x86_64"}, {"exe_extension", ""}}));
  // Strict-mode assignments throw on a non-writable property and on a frozen object. So false here
  // and below means the global can't be replaced and its facts can't be changed.
  EXPECT_EQ(result["replaced"], false);
  EXPECT_EQ(result["changed"], false);
  EXPECT_EQ(result["same"], true);
}

TEST_F(PageScripts, AlertReturnsAtOnceAndConfirmBecomesAPromise) {
  const std::string script = framework::plugins::make_dialog_plugin()->page_script();
  // The bridge rejects the message call on purpose, so alert has to absorb that failure itself.
  json result = run(R"js(
const calls = [];
globalThis.window = { __TORVI_BRIDGE__: { invoke(command, args) {
  calls.push([command, args]);
  // The message dialog's answer is never awaited; a failure of it must not surface either.
  return command === 'plugin:dialog|confirm' ? Promise.resolve(false) : Promise.reject('closed');
} } };
)js" + script + R"js(
const alerted = window.alert(42);
const callsAfterAlert = calls.length;
const pending = window.confirm({ toString() { return 'Install now?'; } });
pending.then((answer) => {
  console.log(JSON.stringify({ alerted: alerted === undefined, callsAfterAlert, promise: pending instanceof Promise, answer, calls }));
});
)js");
  ASSERT_TRUE(result.is_object()) << result.dump();
  EXPECT_EQ(result["alerted"], true);
  // One call right after alert returns shows that the message was sent at once and not awaited.
  EXPECT_EQ(result["callsAfterAlert"], 1);
  EXPECT_EQ(result["promise"], true);
  EXPECT_EQ(result["answer"], false);
  // Both arguments reach the bridge as strings: the number 42 becomes "42", and the object's
  // toString supplies the confirm text.
  EXPECT_EQ(result["calls"], (json::array({json::array({"plugin:dialog|message", {{"message", "42"}}}),
                                           json::array({"plugin:dialog|confirm", {{"message", "Install now?"}}})})));
}

TEST_F(PageScripts, LinkInterception) {
  const std::string script = framework::plugins::make_opener_plugin(true)->page_script();
  struct Case {
    const char* name;
    const char* event;    // JavaScript object literal merged into a plain primary click
    const char* path;     // JavaScript array of nodes
    const char* opened;   // the address sent to open_url, or nullptr when the click is left alone
  };
  // "own origin" matches window.location.origin below, and "first link wins" shows that an anchor
  // with an empty href stops the search, so the later link is never used. The lowercase 'a' case
  // shows that node names are matched without regard to case.
  const Case cases[] = {
      {"new tab to another site", "{}", "[{ nodeName: 'A', href: 'https://example.com/a', target: '_blank' }]", "https://example.com/a"},
      {"plain click in the same tab", "{}", "[{ nodeName: 'A', href: 'https://example.com/a', target: '' }]", nullptr},
      {"ctrl click", "{ ctrlKey: true }", "[{ nodeName: 'A', href: 'https://example.com/b', target: '' }]", "https://example.com/b"},
      {"shift click", "{ shiftKey: true }", "[{ nodeName: 'A', href: 'http://example.com/c', target: '' }]", "http://example.com/c"},
      {"own origin", "{}", "[{ nodeName: 'A', href: 'http://app.localhost/page', target: '_blank' }]", nullptr},
      {"middle button", "{ button: 1 }", "[{ nodeName: 'A', href: 'https://example.com/a', target: '_blank' }]", nullptr},
      {"alt held", "{ altKey: true }", "[{ nodeName: 'A', href: 'https://example.com/a', target: '_blank' }]", nullptr},
      {"meta held", "{ metaKey: true }", "[{ nodeName: 'A', href: 'https://example.com/a', target: '_blank' }]", nullptr},
      {"already handled", "{ defaultPrevented: true }", "[{ nodeName: 'A', href: 'https://example.com/a', target: '_blank' }]", nullptr},
      {"mail address", "{}", "[{ nodeName: 'A', href: 'mailto:me@example.com', target: '_blank' }]", "mailto:me@example.com"},
      {"phone number", "{}", "[{ nodeName: 'A', href: 'tel:+123', target: '_blank' }]", "tel:+123"},
      {"file address", "{}", "[{ nodeName: 'A', href: 'file:///etc/passwd', target: '_blank' }]", nullptr},
      {"link around the clicked element", "{}", "[{ nodeName: 'SPAN' }, { nodeName: 'a', href: 'https://example.com/d', target: '_blank' }, { nodeName: 'DIV' }]", "https://example.com/d"},
      {"first link wins", "{}", "[{ nodeName: 'A', href: '', target: '_blank' }, { nodeName: 'A', href: 'https://example.com/e', target: '_blank' }]", nullptr},
      {"no link", "{}", "[{ nodeName: 'BUTTON' }]", nullptr},
  };
  // The click handler captured through addEventListener is called directly for each case. invoke
  // returns a promise that never settles, so only the sending itself is observed. The origin lets
  // the script tell the app's own links from outside ones.
  std::string program = R"js(
const sent = [];
let listener = null;
globalThis.window = {
  location: { origin: 'http://app.localhost' },
  addEventListener(type, handler) { if (type === 'click') listener = handler; },
  __TORVI_BRIDGE__: { invoke(command, args) { sent.push([command, args]); return new Promise(() => {}); } },
};
)js" + script + "\nconst results = [];\n";
  for (const auto& c : cases) {
    // Each case runs in its own block. The event starts as an unmodified primary click and the
    // case's fields override it; composedPath returns the case's nodes; and sent.slice(before)
    // keeps only what this click sent.
    program += "{ const event = Object.assign({ defaultPrevented: false, button: 0, metaKey: false, altKey: false, "
               "ctrlKey: false, shiftKey: false, prevented: false, preventDefault() { this.prevented = true; } }, " +
               std::string(c.event) + "); const path = " + c.path +
               "; event.composedPath = () => path; const before = sent.length; listener(event); "
               "results.push({ prevented: event.prevented, sent: sent.slice(before) }); }\n";
  }
  program += "console.log(JSON.stringify(results));\n";
  json results = run(program);
  ASSERT_TRUE(results.is_array()) << results.dump();
  ASSERT_EQ(results.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // A click sent to open_url must also have its default prevented. A click left alone must
    // neither be prevented nor send anything.
    if (cases[i].opened) {
      EXPECT_EQ(results[i]["prevented"], true);
      EXPECT_EQ(results[i]["sent"], json::array({json::array({"plugin:opener|open_url", {{"url", cases[i].opened}}})}));
    } else {
      EXPECT_EQ(results[i]["prevented"], false);
      EXPECT_EQ(results[i]["sent"], json::array());
    }
  }
}

}  // namespace
