/*
 * Keeps one process-wide table of undelivered channel messages, keyed by channel id and then by
 * index, so take returns them in ascending index order whatever order push ran in.
 */
#include "framework/ipc/channel_store.h"

namespace framework::ipc {

ChannelStore& ChannelStore::instance() {
  static ChannelStore store;
  return store;
}

void ChannelStore::push(std::uint32_t channel, std::uint64_t index, InvokeResponse message) {
  // emplace leaves an existing entry in place, so a second message pushed with the same channel
  // and index is dropped.
  pending_[channel].emplace(index, std::move(message));
}

json ChannelStore::take(std::uint32_t channel) {
  json messages = json::array();
  auto found = pending_.find(channel);
  if (found == pending_.end()) return messages;
  for (auto& [index, message] : found->second) {
    json value = std::holds_alternative<json>(message) ? std::move(std::get<json>(message))
                                                       : json{{"bytes", std::get<Bytes>(message)}};
    messages.push_back({{"index", index}, {"message", std::move(value)}});
  }
  pending_.erase(found);
  return messages;
}

}  // namespace framework::ipc
