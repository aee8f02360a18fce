// The host's half of the page channel: turns a call message from the web-process extension into
// a typed page message, and sends the answer back as a reply to that message. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>

#include "framework/ipc/invoke.h"
#include "framework/ipc/page_message.h"

namespace framework::gtk {

// True when `message` is a page call (by its name); other user messages are not the channel's.
bool is_page_call(WebKitUserMessage* message);

// The call's parts, parsed as the command protocol's are; the error is the parse failure's text.
std::expected<ipc::PageMessage, std::string> read_page_call(WebKitUserMessage* message);

// A sink that answers `message` once. Dropping the sink uncalled leaves the call unanswered.
std::function<void(bool ok, ipc::InvokeResponse value)> page_call_answerer(WebKitUserMessage* message);

}  // namespace framework::gtk
