// The page bridge, run in a real JavaScript engine (Node.js) against a stand-in window whose
// command protocol is refused (as the page's policy refuses it) and whose message channel records
// what it is given and answers as the host would.
#include "framework/ipc/bridge_script.h"

#include <gtest/gtest.h>

#include "framework/base/json.h"
#include "tests/support/node_runner.h"

namespace {

using framework::json;

// `before` runs after the stand-in window is set up and before the bridge.
json run_bridge(const std::string& page, const std::string& before = "") {
  const std::string bridge = framework::ipc::bridge_script({"the-key", "torvi-ipc://localhost/", "__TORVI_CHANNEL__",
                                                            "main", "main"});
  auto output = torvi::testing::run_node(R"js(
globalThis.window = globalThis;
const sent = [];
const pending = [];
let protocolTries = 0;
globalThis.fetch = () => { protocolTries++; return Promise.reject(new TypeError("Load failed")); };
// The host's side: answers by command name; "never" is dropped, as a call with a wrong key is.
window.__TORVI_CHANNEL__ = function (message, done) {
  sent.push(message);
  if (message.cmd === "never") { pending.push(done); return; }
  if (message.cmd === "refuse") return done(false, "Command refuse not allowed by ACL");
  if (message.cmd === "bytes") return done(true, new Uint8Array([0, 1, 255]).buffer);
  done(true, { echoed: message.payload === undefined ? null : JSON.parse(message.payload) });
};
)js" + before + bridge + page);
  if (!output) return json("node failed");
  return json::parse(*output, nullptr, false);
}

class BridgeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!torvi::testing::node_available()) GTEST_SKIP() << "node is not installed";
  }
};

TEST_F(BridgeScript, CallsTravelWithTheKeyAndAnswersComeBackAsValues) {
  json result = run_bridge(R"js(
const bridge = window.__TORVI_BRIDGE__;
const hidden = !("__TORVI_CHANNEL__" in window);
const settle = (p) => p.then((v) => ["ok", v], (e) => ["error", e]);
(async () => {
  const json = await settle(bridge.invoke("greet", { name: "x" }));
  const refused = await settle(bridge.invoke("refuse", {}));
  const body = new Uint8Array([9, 0, 255, 7]);
  const written = await settle(bridge.invoke("plugin:fs|write_file", body.subarray(1, 3), { headers: { path: "/p" } }));
  const [, buffer] = await settle(bridge.invoke("bytes"));
  let never = "pending";
  bridge.invoke("never", {}).then(() => { never = "settled"; }, () => { never = "settled"; });
  await new Promise((resolve) => setTimeout(resolve, 50));
  const m = sent[2];
  console.log(JSON.stringify({
    hidden, protocolTries, json, refused, written,
    keys: sent.map((s) => s.invokeKey),
    ids: sent.every((s) => Number.isInteger(s.callback) && Number.isInteger(s.error) && s.callback !== s.error),
    bytesSent: { isView: ArrayBuffer.isView(m.bytes), values: Array.from(m.bytes), payload: m.payload === undefined,
                 headers: m.headers },
    bytesAnswer: { isBuffer: buffer instanceof ArrayBuffer, values: Array.from(new Uint8Array(buffer)) },
    never,
  }));
})();
)js");
  ASSERT_TRUE(result.is_object()) << result.dump();
  // The channel's function is the bridge's alone.
  EXPECT_EQ(result["hidden"], true);
  // The first refusal of the protocol sends that call and all later ones through the channel.
  EXPECT_EQ(result["protocolTries"], 1);
  EXPECT_EQ(result["json"], (json::array({"ok", {{"echoed", {{"name", "x"}}}}})));
  EXPECT_EQ(result["refused"], (json::array({"error", "Command refuse not allowed by ACL"})));
  EXPECT_EQ(result["written"][0], "ok");
  EXPECT_EQ(result["keys"], (json::array({"the-key", "the-key", "the-key", "the-key", "the-key"})));
  EXPECT_EQ(result["ids"], true);
  // Bytes go as bytes, exactly the view's bytes, never as text.
  EXPECT_EQ(result["bytesSent"], (json{{"isView", true}, {"values", {0, 255}}, {"payload", true},
                                       {"headers", {{"path", "/p"}}}}));
  EXPECT_EQ(result["bytesAnswer"], (json{{"isBuffer", true}, {"values", {0, 1, 255}}}));
  EXPECT_EQ(result["never"], "pending");
}

TEST_F(BridgeScript, WithoutTheChannelACallFailsWithAText) {
  json result = run_bridge(R"js(
(async () => {
  const bridge = window.__TORVI_BRIDGE__;
  console.log(JSON.stringify(await bridge.invoke("greet", {}).then((v) => ["ok", v], (e) => ["error", e])));
})();
)js",
                           "delete window.__TORVI_CHANNEL__;\n");
  EXPECT_EQ(result, (json::array({"error", "the page's message channel is not available"})));
}

}  // namespace
