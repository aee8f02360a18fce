// The page channel between the web process and the host: the names both sides use for the
// messages that carry a page's commands and their answers. Plain constants; no GTK or WebKit.
//
// A call travels from the page's bridge to the web-process extension, which hands it to the host
// as a user message whose parameters are a dictionary (a{sv}):
//   "cmd" ay, "callback" u, "error" u, "invokeKey" ay (absent when the page gave none),
//   "headers" a(ayay), and either "payload" ay (the arguments as JSON text) or a byte body.
// Texts travel as byte arrays: a NUL inside one must reach the host's checks, not end the text.
// The host's reply is a dictionary too: "ok" b, and either "json" s or a byte body.
// A byte body is "bytes" h, the index of a sealed memory file in the message's descriptor list
// (see sealed_bytes.h), and "size" t, its length.
// A call the host drops (a wrong key, a sender that is not the application's page) gets no reply.
#pragma once

namespace framework::gtk::page_channel {

inline constexpr char k_call_message[] = "torvi.page-call";
inline constexpr char k_answer_message[] = "torvi.page-answer";

// The function the extension gives the application's page; the bridge takes it and removes it.
inline constexpr char k_page_function[] = "__TORVI_CHANNEL__";

inline constexpr char k_cmd[] = "cmd";
inline constexpr char k_callback[] = "callback";
inline constexpr char k_error[] = "error";
inline constexpr char k_invoke_key[] = "invokeKey";
inline constexpr char k_headers[] = "headers";
inline constexpr char k_payload[] = "payload";
inline constexpr char k_bytes[] = "bytes";
inline constexpr char k_size[] = "size";
inline constexpr char k_ok[] = "ok";
inline constexpr char k_json[] = "json";

}  // namespace framework::gtk::page_channel
