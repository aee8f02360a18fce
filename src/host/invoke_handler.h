// The launcher's command handler: dispatches the page's six host commands by exact name, reads
// their arguments in order and answers. Main thread only; every command runs to completion
// before its answer is sent.
#pragma once

#include "framework/ipc/invoke.h"

namespace launcher {

// True when the name is one of the six and the request has been answered; false (request
// untouched) otherwise.
bool invoke_handler(framework::ipc::Invoke& invoke);

}  // namespace launcher
