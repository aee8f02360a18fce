#include "framework/gtk/page_channel.h"

#include <cstring>
#include <memory>

#include "framework/gtk/page_channel_protocol.h"
#include "framework/ipc/answer_text.h"

namespace framework::gtk {
namespace {

namespace protocol = page_channel;

std::string bytes_text(GVariant* value) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(value, &size, 1);
  return std::string(static_cast<const char*>(data), size);
}

std::optional<std::string> lookup_text(GVariant* dict, const char* name) {
  GVariant* value = g_variant_lookup_value(dict, name, G_VARIANT_TYPE_BYTESTRING);
  if (value == nullptr) return std::nullopt;
  std::string text = bytes_text(value);
  g_variant_unref(value);
  return text;
}

std::optional<std::uint32_t> lookup_id(GVariant* dict, const char* name) {
  guint32 id = 0;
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
    headers[bytes_text(name)] = bytes_text(value);
    g_variant_unref(name);
    g_variant_unref(value);
  }
  g_variant_unref(entries);
  return headers;
}

ipc::ChannelCall decode_call(GVariant* dict) {
  ipc::ChannelCall call;
  call.cmd = lookup_text(dict, protocol::k_cmd);
  call.invoke_key = lookup_text(dict, protocol::k_invoke_key);
  call.callback = lookup_id(dict, protocol::k_callback);
  call.error = lookup_id(dict, protocol::k_error);
  call.headers = lookup_headers(dict);
  if (GVariant* bytes = g_variant_lookup_value(dict, protocol::k_bytes, G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    call.bytes = ipc::Bytes(data, data + size);
    g_variant_unref(bytes);
  } else {
    call.payload = lookup_text(dict, protocol::k_payload);
  }
  return call;
}

// The answer's bytes move into the reply without a copy; the variant frees them.
GVariant* bytes_variant(ipc::Bytes bytes) {
  auto* owned = new ipc::Bytes(std::move(bytes));
  return g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, owned->data(), owned->size(), TRUE,
                                 [](gpointer data) { delete static_cast<ipc::Bytes*>(data); }, owned);
}

void send_answer(WebKitUserMessage* message, bool ok, ipc::InvokeResponse value) {
  GVariantBuilder dict;
  g_variant_builder_init(&dict, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&dict, "{sv}", protocol::k_ok, g_variant_new_boolean(ok));
  if (auto* bytes = std::get_if<ipc::Bytes>(&value)) {
    g_variant_builder_add(&dict, "{sv}", protocol::k_bytes, bytes_variant(std::move(*bytes)));
  } else {
    std::string text = ipc::answer_text(std::get<json>(value));
    g_variant_builder_add(&dict, "{sv}", protocol::k_json, g_variant_new_string(text.c_str()));
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(protocol::k_answer_message,
                                                                  g_variant_builder_end(&dict)));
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
  return ipc::parse_channel_call(decode_call(dict));
}

std::function<void(bool ok, ipc::InvokeResponse value)> page_call_answerer(WebKitUserMessage* message) {
  std::shared_ptr<WebKitUserMessage> held(WEBKIT_USER_MESSAGE(g_object_ref(message)),
                                          [](WebKitUserMessage* m) { g_object_unref(m); });
  return [held](bool ok, ipc::InvokeResponse value) { send_answer(held.get(), ok, std::move(value)); };
}

}  // namespace framework::gtk
