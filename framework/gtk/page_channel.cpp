/*
 * Carries a page's calls from the web-process extension to the host, and their answers back, over
 * WebKit user messages. read_page_call takes the message's a{sv} parameters apart with the lookup
 * helpers. When a byte body is announced, it pulls that body out of the descriptor list through
 * the sealed-bytes checks, then hands the assembled ChannelCall to ipc::parse_channel_call.
 * page_call_answerer keeps a reference to the message so send_answer can reply later, with JSON
 * text or a new sealed memory file as the reply's only descriptor.
 */
#include "framework/gtk/page_channel.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "framework/gtk/page_channel_protocol.h"
#include "framework/gtk/sealed_bytes.h"
#include "framework/ipc/answer_text.h"

namespace framework::gtk {
namespace {

namespace protocol = page_channel;

std::string bytes_text(GVariant* value) {
  gsize size = 0;
  // Element size 1 reads the bytestring whole, embedded NULs included, without relying on a
  // terminator.
  const void* data = g_variant_get_fixed_array(value, &size, 1);
  return std::string(static_cast<const char*>(data), size);
}

std::optional<std::string> lookup_text(GVariant* dict, const char* name) {
  // Asking for the bytestring type makes an entry of any other type read as absent.
  GVariant* value = g_variant_lookup_value(dict, name, G_VARIANT_TYPE_BYTESTRING);
  if (value == nullptr) return std::nullopt;
  std::string text = bytes_text(value);
  g_variant_unref(value);
  return text;
}

std::optional<std::uint32_t> lookup_id(GVariant* dict, const char* name) {
  guint32 id = 0;
  // A missing entry, or one not of type u, leaves the field empty.
  if (!g_variant_lookup(dict, name, "u", &id)) return std::nullopt;
  return id;
}

std::map<std::string, std::string> lookup_headers(GVariant* dict) {
  std::map<std::string, std::string> headers;
  GVariant* entries = g_variant_lookup_value(dict, protocol::k_headers, G_VARIANT_TYPE("a(ayay)"));
  if (entries == nullptr) return headers;
  GVariantIter iter;
  g_variant_iter_init(&iter, entries);
  GVariant* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "(@ay@ay)", &name, &value)) {
    // A header name given twice keeps its last value.
    headers[bytes_text(name)] = bytes_text(value);
    g_variant_unref(name);
    g_variant_unref(value);
  }
  g_variant_unref(entries);
  return headers;
}

// A byte body from its sealed memory file; the error says why it cannot be had.
std::expected<ipc::Bytes, std::string> read_bytes(WebKitUserMessage* message, gint32 index, guint64 announced) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  // GLib checks only the upper bound of an index.
  if (fds == nullptr || index < 0 || index >= g_unix_fd_list_get_length(fds)) {
    return std::unexpected("the call's bytes did not arrive");
  }
  // The message is kept until its answer: its own descriptors go now, so the body is held once.
  gint count = 0;
  // Stealing empties the list and hands every descriptor to this code, so each must be closed
  // here; all but the body's are closed at once.
  gint* stolen = g_unix_fd_list_steal_fds(fds, &count);
  const int fd = stolen[index];
  for (gint i = 0; i < count; ++i) {
    if (i != index) ::close(stolen[i]);
  }
  g_free(stolen);
  // Checked before the vector is sized, so a body whose seals or length do not match allocates
  // nothing.
  auto size = check_sealed_bytes(fd, announced);
  if (!size) {
    ::close(fd);
    return std::unexpected("the call's bytes cannot be read: " + size.error());
  }
  ipc::Bytes bytes(*size);
  auto read = read_sealed_bytes(fd, *size, bytes.data());
  ::close(fd);
  if (!read) return std::unexpected("the call's bytes cannot be read: " + read.error());
  return bytes;
}

std::expected<ipc::ChannelCall, std::string> decode_call(WebKitUserMessage* message, GVariant* dict) {
  ipc::ChannelCall call;
  call.cmd = lookup_text(dict, protocol::k_cmd);
  call.invoke_key = lookup_text(dict, protocol::k_invoke_key);
  call.callback = lookup_id(dict, protocol::k_callback);
  call.error = lookup_id(dict, protocol::k_error);
  call.headers = lookup_headers(dict);
  gint32 index = -1;
  guint64 size = 0;
  // A byte body needs both "bytes" and "size"; with either missing, the call falls back to
  // "payload", which may itself be absent.
  if (g_variant_lookup(dict, protocol::k_bytes, "h", &index) && g_variant_lookup(dict, protocol::k_size, "t", &size)) {
    auto bytes = read_bytes(message, index, size);
    if (!bytes) return std::unexpected(bytes.error());
    call.bytes = std::move(*bytes);
  } else {
    call.payload = lookup_text(dict, protocol::k_payload);
  }
  return call;
}

// The reply always carries "ok" and one named value, plus "size" only for a byte body.
GVariant* answer_dict(bool ok, const char* name, GVariant* value, GVariant* size = nullptr) {
  GVariantBuilder dict;
  g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&dict, "{sv}", protocol::k_ok, g_variant_new_boolean(ok));
  g_variant_builder_add(&dict, "{sv}", name, value);
  if (size != nullptr) g_variant_builder_add(&dict, "{sv}", protocol::k_size, size);
  return g_variant_builder_end(&dict);
}

GVariant* text_answer(bool ok, const std::string& text) {
  // The text becomes a JSON string value before answer_text formats it.
  return answer_dict(ok, protocol::k_json, g_variant_new_string(ipc::answer_text(json(text)).c_str()));
}

void send_answer(WebKitUserMessage* message, bool ok, ipc::InvokeResponse value) {
  if (auto* json_value = std::get_if<json>(&value)) {
    std::string text = ipc::answer_text(*json_value);
    GVariant* dict = answer_dict(ok, protocol::k_json, g_variant_new_string(text.c_str()));
    return webkit_user_message_send_reply(message, webkit_user_message_new(protocol::k_answer_message, dict));
  }
  const auto& bytes = std::get<ipc::Bytes>(value);
  auto fd = make_sealed_bytes(bytes);
  if (!fd) {
    // If the memory file cannot be made, the page still gets an answer: ok false with the reason,
    // whatever ok the caller passed.
    GVariant* dict = text_answer(false, "failed to pass the answer's bytes: " + fd.error());
    return webkit_user_message_send_reply(message, webkit_user_message_new(protocol::k_answer_message, dict));
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&*fd, 1);  // takes the descriptor
  // Handle 0 is the body's index in the one-entry descriptor list; size lets the receiver check
  // the sealed file's length.
  GVariant* dict = answer_dict(ok, protocol::k_bytes, g_variant_new_handle(0), g_variant_new_uint64(bytes.size()));
  webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(protocol::k_answer_message, dict, fds));
  g_object_unref(fds);
}

}  // namespace

bool is_page_call(WebKitUserMessage* message) {
  const char* name = webkit_user_message_get_name(message);
  return name != nullptr && std::strcmp(name, protocol::k_call_message) == 0;
}

std::expected<ipc::PageMessage, std::string> read_page_call(WebKitUserMessage* message) {
  GVariant* dict = webkit_user_message_get_parameters(message);
  if (dict == nullptr || !g_variant_is_of_type(dict, G_VARIANT_TYPE_VARDICT)) {
    return std::unexpected("the page's call is not a dictionary");
  }
  auto call = decode_call(message, dict);
  if (!call) return std::unexpected(call.error());
  return ipc::parse_channel_call(std::move(*call));
}

std::function<void(bool ok, ipc::InvokeResponse value)> page_call_answerer(WebKitUserMessage* message) {
  std::shared_ptr<WebKitUserMessage> held(WEBKIT_USER_MESSAGE(g_object_ref(message)),
                                          [](WebKitUserMessage* m) { g_object_unref(m); });
  // The shared pointer keeps one reference to the message for every copy of the sink and drops it
  // with the last copy, so the message lasts until it is answered.
  return [held](bool ok, ipc::InvokeResponse value) { send_answer(held.get(), ok, std::move(value)); };
}

}  // namespace framework::gtk
