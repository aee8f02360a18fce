#include "framework/ipc/bridge_script.h"

#include "framework/base/json.h"

namespace framework::ipc {
namespace {

// Placeholders are JSON literals, replaced with JSON-encoded values.
constexpr std::string_view k_script = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__TORVI_BRIDGE__")) return;
  const invokeKey = @INVOKE_KEY@;
  const protocolBase = @PROTOCOL_BASE@;
  const handlerName = @HANDLER@;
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

  const decodeTable = new Uint8Array(128);
  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/".split("").forEach(function (c, i) {
    decodeTable[c.charCodeAt(0)] = i;
  });
  function base64ToBuffer(text) {
    let length = (text.length / 4) * 3;
    if (text.endsWith("==")) length -= 2; else if (text.endsWith("=")) length -= 1;
    const bytes = new Uint8Array(length);
    let o = 0;
    for (let i = 0; i < text.length; i += 4) {
      const n = (decodeTable[text.charCodeAt(i)] << 18) | (decodeTable[text.charCodeAt(i + 1)] << 12) |
                (decodeTable[text.charCodeAt(i + 2)] << 6) | decodeTable[text.charCodeAt(i + 3)];
      if (o < length) bytes[o++] = (n >> 16) & 255;
      if (o < length) bytes[o++] = (n >> 8) & 255;
      if (o < length) bytes[o++] = n & 255;
    }
    return bytes.buffer;
  }

  function encodeBody(args) {
    if (args instanceof ArrayBuffer) return { bytes: new Uint8Array(args) };
    if (ArrayBuffer.isView(args)) return { bytes: new Uint8Array(args.buffer, args.byteOffset, args.byteLength) };
    return { json: JSON.stringify(args === undefined ? {} : args) };
  }

  // The message channel carries text only, so bytes travel as base64.
  function bytesToBase64(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  let useMessageChannel = false;
  function sendByMessage(cmd, body, headers, callback, error) {
    const message = { cmd: cmd, callback: callback, error: error, invokeKey: invokeKey, headers: headers };
    if (body.bytes !== undefined) message.bytes = bytesToBase64(body.bytes); else message.payload = body.json;
    window.webkit.messageHandlers[handlerName].postMessage(message);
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

  function answer(id, kind, value) {
    runCallback(id, kind === "bytes" ? base64ToBuffer(value) : value);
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
      __answer: answer,
      __channelReady: channelReady,
    }),
    enumerable: false, writable: false, configurable: false,
  });
})();
)JS";

void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

std::string bridge_script(const BridgeSettings& settings) {
  std::string script(k_script);
  replace_all(script, "@INVOKE_KEY@", json(settings.invoke_key).dump());
  replace_all(script, "@PROTOCOL_BASE@", json(settings.protocol_base).dump());
  replace_all(script, "@HANDLER@", json(settings.message_handler).dump());
  replace_all(script, "@WINDOW@", json(settings.window_label).dump());
  replace_all(script, "@WEBVIEW@", json(settings.webview_label).dump());
  return script;
}

}  // namespace framework::ipc
