/*
 * Builds the scripts the host runs in the page: a call to a registered callback, and channel
 * delivery. Each send first takes the next index from a counter that all copies of the channel
 * share. A main-thread task then stores the message in the channel store under that id and index,
 * and tells the page through __channelReady that the channel has a message.
 */
#include "framework/ipc/page_calls.h"

#include <string_view>

#include "framework/ipc/channel_store.h"

namespace framework::ipc {

std::string callback_script(std::uint32_t callback_id, const json& payload) {
  // JSON text is a valid script expression; the error handler keeps non-UTF-8 text from
  // aborting the dump.
  return "window.__TORVI_BRIDGE__.__callback(" + std::to_string(callback_id) + "," +
         payload.dump(-1, ' ', false, json::error_handler_t::replace) + ")";
}

Channel::Channel(std::uint32_t id) : id_(id), next_index_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

std::optional<Channel> Channel::from_argument(const json& value) {
  constexpr std::string_view k_prefix = "__CHANNEL__:";
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!text.starts_with(k_prefix)) return std::nullopt;
  std::string_view digits = std::string_view(text).substr(k_prefix.size());
  // Ten digits hold any uint32 (4294967295) and keep the uint64 sum from overflowing; the check
  // below refuses larger values such as "__CHANNEL__:4294967296".
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (id > UINT32_MAX) return std::nullopt;
  return Channel(static_cast<std::uint32_t>(id));
}

void Channel::send(runtime::AppHandle& app, const std::string& webview_label, InvokeResponse message) const {
  // The index is taken on the calling thread, before posting, so sends are numbered in the order
  // they were made.
  std::uint64_t index = next_index_->fetch_add(1);
  std::uint32_t id = id_;
  // `app` is captured by reference, so it must outlive the posted task; the label and the message
  // travel inside the task.
  app.post_to_main([&app, webview_label, id, index, message = std::move(message)]() mutable {
    ChannelStore::instance().push(id, index, std::move(message));
    app.evaluate_script(webview_label, "window.__TORVI_BRIDGE__.__channelReady(" + std::to_string(id) + ")");
  });
}

}  // namespace framework::ipc
