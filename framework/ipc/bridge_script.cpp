/*
 * Fills a fixed page-bridge template with five settings and returns the script. When it runs in a
 * document, the script first takes the channel function off the window, then stops if the bridge
 * object is already there; otherwise it defines a frozen, non-writable, non-configurable bridge
 * object. Each invoke registers two one-shot callbacks under random nonzero 32-bit ids, and
 * whichever runs first also deletes the other. A call is first posted to the protocol base with
 * the invoke key and both ids as headers; the first failed fetch switches that call and every
 * later one to the message channel. Channel messages are pulled through the channel-fetch command,
 * one pull at a time per channel id.
 */
#include "framework/ipc/bridge_script.h"

#include "framework/base/json.h"

namespace framework::ipc {
namespace {

// Placeholders are JSON literals, replaced with JSON-encoded values.
constexpr std::string_view k_script = R"JS((function () {
  "use strict";
  // The message channel's function, which only the application's own document is given; the
  // bridge keeps it to itself.
  const channelName = @CHANNEL@;
  const channel = window[channelName];
  delete window[channelName];
  if (Object.prototype.hasOwnProperty.call(window, "__TORVI_BRIDGE__")) return;
  const invokeKey = @INVOKE_KEY@;
  const protocolBase = @PROTOCOL_BASE@;
  const metadata = Object.freeze({
    currentWindow: Object.freeze({ label: @WINDOW@ }),
    currentWebview: Object.freeze({ windowLabel: @WINDOW@, label: @WEBVIEW@ }),
  });

  const callbacks = new Map();
  function newId() {
    const ids = new Uint32Array(1);
    do { crypto.getRandomValues(ids); } while (ids[0] === 0 || callbacks.has(ids[0]));
    return ids[0];
  }
  function transformCallback(callback, once) {
    const id = newId();
    callbacks.set(id, { callback: callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(payload);
  }

  function encodeBody(args) {
    if (args instanceof ArrayBuffer) return { bytes: new Uint8Array(args) };
    if (ArrayBuffer.isView(args)) return { bytes: new Uint8Array(args.buffer, args.byteOffset, args.byteLength) };
    return { json: JSON.stringify(args === undefined ? {} : args) };
  }

  let useMessageChannel = false;
  // Bytes cross as bytes and answers come back as values: parsed JSON, or an ArrayBuffer.
  function sendByMessage(cmd, body, headers, callback, error) {
    const message = { cmd: cmd, callback: callback, error: error, invokeKey: invokeKey, headers: headers };
    if (body.bytes !== undefined) message.bytes = body.bytes; else message.payload = body.json;
    if (typeof channel !== "function") return runCallback(error, "the page's message channel is not available");
    channel(message, function (ok, value) { runCallback(ok ? callback : error, value); });
  }
  function sendByProtocol(cmd, body, headers, callback, error) {
    const requestHeaders = Object.assign({}, headers, {
      "Content-Type": body.bytes !== undefined ? "application/octet-stream" : "application/json",
      "X-Torvi-Invoke-Key": invokeKey,
      "X-Torvi-Callback": String(callback),
      "X-Torvi-Error": String(error),
    });
    return fetch(protocolBase + encodeURIComponent(cmd), {
      method: "POST", body: body.bytes !== undefined ? body.bytes : body.json, headers: requestHeaders,
    }).then(function (response) {
      const ok = response.headers.get("X-Torvi-Response") === "ok";
      const type = response.headers.get("Content-Type") || "";
      const read = type.startsWith("application/json")
        ? response.text().then(function (text) { return JSON.parse(text); })
        : response.arrayBuffer();
      return read.then(function (value) { runCallback(ok ? callback : error, value); });
    });
  }

  function invoke(cmd, args, options) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (value) { callbacks.delete(error); resolve(value); }, true);
      const error = transformCallback(function (value) { callbacks.delete(callback); reject(value); }, true);
      const body = encodeBody(args);
      const headers = (options && options.headers) || {};
      if (useMessageChannel) return sendByMessage(cmd, body, headers, callback, error);
      // The first refusal of the protocol endpoint (the page's policy does not list it)
      // switches this and every later call to the message channel.
      sendByProtocol(cmd, body, headers, callback, error).catch(function () {
        useMessageChannel = true;
        sendByMessage(cmd, body, headers, callback, error);
      });
    });
  }

  const draining = new Set();
  function channelReady(channelId) {
    if (draining.has(channelId)) return;
    draining.add(channelId);
    invoke("plugin:__channel__|fetch", { channelId: channelId }).then(function (messages) {
      draining.delete(channelId);
      messages.forEach(function (entry) { runCallback(channelId, entry.message); });
    }, function () { draining.delete(channelId); });
  }

  Object.defineProperty(window, "__TORVI_BRIDGE__", {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      metadata: metadata,
      __callback: runCallback,
      __channelReady: channelReady,
    }),
    enumerable: false, writable: false, configurable: false,
  });
})();
)JS";

// The search resumes just past the inserted text, so a placeholder that appears inside a value is
// not replaced again and the loop cannot revisit it. For example, replacing @WINDOW@ at offset 0
// with the 10-character text "\"@WINDOW@\"" continues the search at offset 10.
void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

// Every value is encoded as a JSON string before insertion. Quotes, backslashes and line breaks in
// a setting therefore become escapes inside a string literal and never become script, so a window
// label a"b enters the script as "a\"b".
std::string bridge_script(const BridgeSettings& settings) {
  std::string script(k_script);
  replace_all(script, "@INVOKE_KEY@", json(settings.invoke_key).dump());
  replace_all(script, "@PROTOCOL_BASE@", json(settings.protocol_base).dump());
  replace_all(script, "@CHANNEL@", json(settings.channel_function).dump());
  // The window label has two placeholders in the template, one in each metadata entry, and
  // replace_all fills both.
  replace_all(script, "@WINDOW@", json(settings.window_label).dump());
  replace_all(script, "@WEBVIEW@", json(settings.webview_label).dump());
  return script;
}

}  // namespace framework::ipc
