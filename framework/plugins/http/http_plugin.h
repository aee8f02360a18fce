// The http capability: the page's fetch, carried out by the host within the HTTP scopes.
// `fetch` checks the URL and starts the exchange on a transfer worker; `fetch_send` answers with
// the status and headers once the exchange has ended (the worker hands the result to the main
// thread first); `fetch_read_body` answers the body's bytes; `fetch_cancel` stops an exchange.
// Commands run on the main thread.
#pragma once

#include <memory>

#include "framework/runtime/plugin.h"

namespace framework::plugins {

std::unique_ptr<runtime::Plugin> make_http_plugin();

}  // namespace framework::plugins
