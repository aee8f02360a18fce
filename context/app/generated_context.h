// The launcher's compiled-in application definition, assembled into one AppContext. Built once
// on the start-up thread; reads no file, environment variable or registry value.
#pragma once

#include "framework/context/app_context.h"

namespace context {

// Straight-line assembly over constants: configuration, package information, default window
// icon, embedded pages and command authority. Throws only if memory runs out.
framework::context::AppContext build_generated_context();

// The body of the context-creation thread: builds the context and returns it through the join.
framework::context::AppContext context_thread_main();

// The policy text compiled into the definition: six directives joined by "; ".
std::string content_security_policy();

}  // namespace context
