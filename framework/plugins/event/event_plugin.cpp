/*
 * Keeps the page's event listeners in a vector and delivers emissions to them by running each
 * listener's callback in the web view it registered from. listen records a listener under a new
 * id, and unlisten removes one by id and event name. emit and emit_to select the matching
 * listeners by event name and target, then evaluate one callback script per receiver. Arguments
 * are validated first, and each command's result or error text goes back through answer.
 */
#include "framework/plugins/event/event_plugin.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <vector>

#include "framework/base/ascii.h"
#include "framework/ipc/page_calls.h"
#include "framework/plugins/common/arguments.h"
#include "framework/runtime/app_handle.h"

namespace framework::plugins {
namespace {

// Whom an emission or a listener is meant for: everyone, or the windows/web views of one label.
struct EventTarget {
  bool any = true;
  std::string label;
};

struct Listener {
  // Unique within one plugin instance; handed out from next_id_.
  std::uint32_t id = 0;
  std::string event;
  EventTarget target;
  std::uint32_t handler = 0;
  // The web view the listen call came from; callbacks always run there, whatever the target.
  std::string webview_label;
};

// Accepts a non-empty name of ASCII letters, digits, '-', '/', ':' and '_'. For example
// "app:ready" passes and "app ready" fails on the space.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return ascii::is_alnum(static_cast<char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::expected<std::string, std::string> read_event_name(const ipc::Invoke& invoke) {
  auto name = ipc::read_string_argument(invoke, "event");
  if (!name) return std::unexpected(name.error());
  if (!valid_event_name(*name)) {
    return std::unexpected("invalid event name `" + *name +
                           "`: only alphanumeric characters, `-`, `/`, `:` and `_` are allowed");
  }
  return *name;
}

// A target is a label text, or {kind, label} where the kind "Any" means everyone.
std::expected<EventTarget, std::string> read_target(const ipc::Invoke& invoke) {
  auto value = optional_argument(invoke, "target");
  if (!value) return std::unexpected(value.error());
  // No target argument means everyone.
  if (*value == nullptr) return EventTarget{};
  const json& target = **value;
  if (target.is_string()) return EventTarget{false, target.get<std::string>()};
  if (target.is_object()) {
    const json* kind = optional_member(&target, "kind");
    // Kind "Any" wins over any label. Other kinds are not checked, and an object without a label
    // also means everyone.
    if (kind != nullptr && kind->is_string() && kind->get<std::string>() == "Any") return EventTarget{};
    const json* label = optional_member(&target, "label");
    if (label == nullptr) return EventTarget{};
    if (!label->is_string()) {
      return std::unexpected(ipc::invalid_args_text(
          "target", invoke.command, "invalid type: " + ipc::describe_json_value(*label) + ", expected a string"));
    }
    return EventTarget{false, label->get<std::string>()};
  }
  return std::unexpected(ipc::invalid_args_text(
      "target", invoke.command, "invalid type: " + ipc::describe_json_value(target) + ", expected an event target"));
}

class EventPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "event"; }

  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override {
    const std::string& command = invoke.command;
    if (command == "listen") {
      answer(invoke, listen(invoke));
    } else if (command == "unlisten") {
      answer(invoke, unlisten(invoke));
    } else if (command == "emit") {
      answer(invoke, emit(app, invoke, false));
    } else if (command == "emit_to") {
      answer(invoke, emit(app, invoke, true));
    } else {
      return false;
    }
    return true;
  }

 private:
  std::expected<json, std::string> listen(const ipc::Invoke& invoke) {
    auto event = read_event_name(invoke);
    if (!event) return std::unexpected(event.error());
    auto target = read_target(invoke);
    if (!target) return std::unexpected(target.error());
    auto handler = read_u32_argument(invoke, "handler");
    if (!handler) return std::unexpected(handler.error());
    // Registrations are not merged: listening twice to the same event gives two ids and two
    // deliveries.
    Listener listener{next_id_++, *event, *target, *handler, invoke.webview_label};
    listeners_.push_back(listener);
    return json(listener.id);
  }

  std::expected<json, std::string> unlisten(const ipc::Invoke& invoke) {
    auto event = read_event_name(invoke);
    if (!event) return std::unexpected(event.error());
    auto id = read_u32_argument(invoke, "eventId");
    if (!id) return std::unexpected(id.error());
    // Removes only a listener that matches both id and event; an unknown id or a wrong event is
    // not an error and answers null.
    std::erase_if(listeners_, [&](const Listener& l) { return l.id == *id && l.event == *event; });
    return json(nullptr);
  }

  std::expected<json, std::string> emit(runtime::AppHandle& app, const ipc::Invoke& invoke, bool targeted) {
    EventTarget target;
    // Only emit_to reads a target; plain emit keeps the default and reaches every listener of the
    // event. The target is read before the event name, so a bad target is the error reported
    // first.
    if (targeted) {
      auto read = read_target(invoke);
      if (!read) return std::unexpected(read.error());
      target = *read;
    }
    auto event = read_event_name(invoke);
    if (!event) return std::unexpected(event.error());
    auto payload = optional_argument(invoke, "payload");
    if (!payload) return std::unexpected(payload.error());
    // A missing payload is delivered as null.
    json payload_value = *payload == nullptr ? json(nullptr) : **payload;

    // A listener may unlisten (or listen) from its callback; deliver to a snapshot.
    std::vector<Listener> receivers;
    for (const auto& listener : listeners_) {
      if (listener.event != *event) continue;
      // A targeted emission to label L reaches a listener aimed at L. It reaches a listener aimed
      // at everyone only when that listener lives in web view L. An untargeted emission reaches
      // every listener of the event. For example, emit_to "main" skips an any-target listener
      // registered from "settings".
      if (!target.any && !listener.target.any && listener.target.label != target.label) continue;
      if (!target.any && listener.target.any && listener.webview_label != target.label) continue;
      receivers.push_back(listener);
    }
    for (const auto& listener : receivers) {
      // Delivery follows registration order, and each message carries the receiving listener's own
      // id.
      json message = {{"event", *event}, {"id", listener.id}, {"payload", payload_value}};
      app.evaluate_script(listener.webview_label, ipc::callback_script(listener.handler, message));
    }
    return json(nullptr);
  }

  std::vector<Listener> listeners_;
  // Starts at 1, so no listener gets id 0.
  std::uint32_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}  // namespace framework::plugins
