// The web-process half of the page channel, loaded by WebKit into the web process. It gives the
// application's page, and only the main frame's document of the application's origin, one
// function that hands a command to the host as a typed message (bytes travel as a byte array,
// never as text) and delivers the host's answer to the page as a value: parsed JSON, or an
// ArrayBuffer that the engine owns. Runs on the web process's main thread.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <unordered_map>

#include "framework/gtk/page_channel_protocol.h"
#include "framework/gtk/sealed_bytes.h"

namespace {

namespace protocol = framework::gtk::page_channel;

struct ChannelState {
  WebKitWebExtension* extension;
  std::string app_origin;  // e.g. "torvi://localhost"
};

// One per web process, set once at initialisation and kept for the life of the process.
ChannelState* g_state = nullptr;

// Per page, the script context of its main frame's current document when that document is the
// application's; a page whose main frame shows anything else has no entry.
std::unordered_map<guint64, JSCContext*> g_app_contexts;

void forget_app_context(guint64 page_id) {
  auto found = g_app_contexts.find(page_id);
  if (found == g_app_contexts.end()) return;
  g_object_unref(found->second);
  g_app_contexts.erase(found);
}

// A call waiting for the host's answer.
struct PendingCall {
  guint64 page_id;
  JSCValue* done;  // the page's answer function; holds its document's context alive
};

bool is_app_document(const char* uri) {
  if (uri == nullptr) return false;
  const std::string& origin = g_state->app_origin;
  // The origin exactly, followed by its path: "torvi://localhost@x" or ":1" are other places.
  return std::strncmp(uri, origin.c_str(), origin.size()) == 0 && uri[origin.size()] == '/';
}

// The page when `context` is the script context of its main frame's current document and that
// document is the application's; null for any other frame, document or page. (The page's own
// address is no guide: it names a navigation's target from its start, even one that is refused.)
WebKitWebPage* app_page(guint64 page_id, JSCContext* context) {
  auto found = g_app_contexts.find(page_id);
  if (found == g_app_contexts.end() || found->second != context) return nullptr;
  return webkit_web_extension_get_page(g_state->extension, page_id);
}

GVariant* byte_array(const void* data, gsize size) {
  static const guint8 empty = 0;
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, size == 0 ? &empty : data, size, 1);
}

// Texts travel as bytes so that a NUL inside reaches the host's checks instead of cutting the
// text short.
GVariant* text_bytes(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  GVariant* variant = byte_array(data, size);
  g_bytes_unref(bytes);
  return variant;
}

void add_text(GVariantBuilder* dict, JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (jsc_value_is_string(value)) g_variant_builder_add(dict, "{sv}", name, text_bytes(value));
  g_object_unref(value);
}

void add_id(GVariantBuilder* dict, JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (jsc_value_is_number(value)) {
    double number = jsc_value_to_double(value);
    if (number >= 0 && number <= 4294967295.0) {
      g_variant_builder_add(dict, "{sv}", name, g_variant_new_uint32(static_cast<guint32>(number)));
    }
  }
  g_object_unref(value);
}

void add_headers(GVariantBuilder* dict, JSCValue* object) {
  JSCValue* headers = jsc_value_object_get_property(object, protocol::k_headers);
  if (jsc_value_is_object(headers)) {
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a(ayay)"));
    gchar** names = jsc_value_object_enumerate_properties(headers);
    for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
      JSCValue* value = jsc_value_object_get_property(headers, *name);
      // A value that is not text arrives empty, as it did before bytes travelled beside calls.
      GVariant* text = jsc_value_is_string(value) ? text_bytes(value) : byte_array(nullptr, 0);
      g_variant_builder_add(&entries, "(@ay@ay)", byte_array(*name, std::strlen(*name)), text);
      g_object_unref(value);
    }
    g_strfreev(names);
    g_variant_builder_add(dict, "{sv}", protocol::k_headers, g_variant_builder_end(&entries));
  }
  g_object_unref(headers);
}

// An ArrayBuffer's or a typed array's bytes, written once into a sealed memory file that travels
// beside the message. False when the message has no bytes; `error` is set when they cannot go.
bool add_bytes(GVariantBuilder* dict, GUnixFDList* fds, JSCValue* object, std::string& error) {
  JSCValue* value = jsc_value_object_get_property(object, protocol::k_bytes);
  const void* data = nullptr;
  gsize size = 0;
  bool present = true;
  if (jsc_value_is_array_buffer(value)) {
    data = jsc_value_array_buffer_get_data(value, &size);
  } else if (jsc_value_is_typed_array(value)) {
    gsize length = 0;
    data = jsc_value_typed_array_get_data(value, &length);
    size = jsc_value_typed_array_get_size(value);
  } else {
    present = false;
  }
  if (present) {
    auto fd = framework::gtk::make_sealed_bytes({static_cast<const std::uint8_t*>(data), size});
    GError* append_error = nullptr;
    int index = fd ? g_unix_fd_list_append(fds, *fd, &append_error) : -1;
    if (fd) ::close(*fd);
    if (index >= 0) {
      g_variant_builder_add(dict, "{sv}", protocol::k_bytes, g_variant_new_handle(index));
      g_variant_builder_add(dict, "{sv}", protocol::k_size, g_variant_new_uint64(size));
    } else {
      error = "failed to pass the call's bytes: " + (fd ? std::string(append_error->message) : fd.error());
    }
    g_clear_error(&append_error);
  }
  g_object_unref(value);
  return present;
}

// The call's parameters, or the text of why they cannot be sent.
GVariant* call_parameters(JSCValue* message, GUnixFDList* fds, std::string& error) {
  GVariantBuilder dict;
  g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
  add_text(&dict, message, protocol::k_cmd);
  add_text(&dict, message, protocol::k_invoke_key);
  add_id(&dict, message, protocol::k_callback);
  add_id(&dict, message, protocol::k_error);
  add_headers(&dict, message);
  if (!add_bytes(&dict, fds, message, error)) add_text(&dict, message, protocol::k_payload);
  return g_variant_builder_end(&dict);
}

// Bytes of an answer, read from their memory file straight into an ArrayBuffer the engine owns.
JSCValue* answer_bytes(JSCContext* context, WebKitUserMessage* reply, gint32 index, guint64 size, std::string& error) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  GError* fd_error = nullptr;
  // GLib checks only the upper bound of an index.
  bool listed = fds != nullptr && index >= 0 && index < g_unix_fd_list_get_length(fds);
  int fd = listed ? g_unix_fd_list_get(fds, index, &fd_error) : -1;
  g_clear_error(&fd_error);
  if (fd < 0) {
    error = "the answer's bytes did not arrive";
    return nullptr;
  }
  auto checked = framework::gtk::check_sealed_bytes(fd, size);
  JSCValue* array = checked ? jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, *checked) : nullptr;
  gsize length = 0;
  std::expected<void, std::string> read = std::unexpected(checked ? "no memory for the answer's bytes" : checked.error());
  if (array != nullptr) {
    read = framework::gtk::read_sealed_bytes(fd, *checked, static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array, &length)));
  }
  ::close(fd);
  JSCValue* buffer = read ? jsc_value_typed_array_get_buffer(array) : nullptr;
  if (!read) error = "the answer's bytes cannot be read: " + read.error();
  if (array != nullptr) g_object_unref(array);
  return buffer;
}

// The answer as the page receives it: JSON parsed by the engine, or bytes in an ArrayBuffer.
// A failure to take the answer in is a failed answer with its text.
JSCValue* answer_value(JSCContext* context, WebKitUserMessage* reply, GVariant* parameters, gboolean& ok) {
  gint32 index = -1;
  guint64 size = 0;
  if (g_variant_lookup(parameters, protocol::k_bytes, "h", &index) &&
      g_variant_lookup(parameters, protocol::k_size, "t", &size)) {
    std::string error;
    if (JSCValue* buffer = answer_bytes(context, reply, index, size, error)) return buffer;
    ok = FALSE;
    return jsc_value_new_string(context, error.c_str());
  }
  const char* text = nullptr;
  if (g_variant_lookup(parameters, protocol::k_json, "&s", &text)) {
    if (JSCValue* value = jsc_value_new_from_json(context, text)) return value;
    jsc_context_clear_exception(context);
  }
  return jsc_value_new_null(context);
}

void deliver(PendingCall& call, WebKitUserMessage* reply) {
  JSCContext* context = jsc_value_get_context(call.done);
  // The document that asked may be gone or replaced; its answer then goes nowhere.
  if (app_page(call.page_id, context) == nullptr) return;
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_VARDICT)) return;
  gboolean ok = FALSE;
  if (!g_variant_lookup(parameters, protocol::k_ok, "b", &ok)) return;
  JSCValue* value = answer_value(context, reply, parameters, ok);
  JSCValue* result = jsc_value_function_call(call.done, G_TYPE_BOOLEAN, ok, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(value);
  jsc_context_clear_exception(context);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  // No reply (the host dropped the call) leaves the page's promise pending, as intended.
  if (WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error)) {
    deliver(*call, reply);
    g_object_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(call->done);
  delete call;
}

// The page's function: (message, done). `message` holds cmd, invokeKey, callback, error, headers
// and either payload (JSON text) or bytes; `done(ok, value)` receives the answer.
void send_call(JSCValue* message, JSCValue* done, gpointer data) {
  const guint64 page_id = *static_cast<const guint64*>(data);
  JSCContext* context = jsc_context_get_current();
  if (context == nullptr || !jsc_value_is_object(message) || !jsc_value_is_function(done)) return;
  WebKitWebPage* page = app_page(page_id, context);
  if (page == nullptr) return;
  GUnixFDList* fds = g_unix_fd_list_new();
  std::string error;
  GVariant* parameters = call_parameters(message, fds, error);
  if (!error.empty()) {
    g_variant_unref(g_variant_ref_sink(parameters));
    g_object_unref(fds);
    JSCValue* text = jsc_value_new_string(context, error.c_str());
    JSCValue* result = jsc_value_function_call(done, G_TYPE_BOOLEAN, FALSE, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    if (result != nullptr) g_object_unref(result);
    g_object_unref(text);
    jsc_context_clear_exception(context);
    return;
  }
  WebKitUserMessage* call_message = webkit_user_message_new_with_fd_list(protocol::k_call_message, parameters, fds);
  g_object_unref(fds);
  auto* call = new PendingCall{page_id, JSC_VALUE(g_object_ref(done))};
  webkit_web_page_send_message_to_view(page, call_message, nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  // A new document in the main frame: whatever the old one was given ends with it.
  forget_app_context(webkit_web_page_get_id(page));
  if (!is_app_document(webkit_frame_get_uri(frame))) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_app_contexts[webkit_web_page_get_id(page)] = JSC_CONTEXT(g_object_ref(context));
  auto* page_id = g_new(guint64, 1);
  *page_id = webkit_web_page_get_id(page);
  JSCValue* function = jsc_value_new_function(context, protocol::k_page_function, G_CALLBACK(send_call), page_id,
                                              g_free, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(context);
  // Configurable, so the bridge can take it off the window once it holds it.
  jsc_value_object_define_property_data(global, protocol::k_page_function, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

}  // namespace

// The host passes the application's origin as "(s)"; without it no document gets the channel.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (g_state != nullptr || data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(s)"))) return;
  const char* origin = nullptr;
  g_variant_get(data, "(&s)", &origin);
  if (origin == nullptr || *origin == '\0') return;
  g_state = new ChannelState{extension, origin};
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                     g_object_weak_ref(G_OBJECT(page), +[](gpointer id, GObject*) {
                       forget_app_context(GPOINTER_TO_SIZE(id));
                     }, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
                   }),
                   nullptr);
}
