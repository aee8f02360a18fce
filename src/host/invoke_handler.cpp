/*
 * Routes a page's invoke request by its command name to the host function that serves it, and
 * turns that function's result into a resolve or a reject on the request's responder. Each branch
 * reads its string arguments in order and stops at the first one that read_string_argument reports
 * as an error, so later arguments are never read. answer_unit serves commands whose success
 * carries no value, while greet and hash_zip_file resolve with their value instead.
 */
#include "src/host/invoke_handler.h"

#include "src/archive/archive_commands.h"
#include "src/host/host_commands.h"

namespace launcher {
namespace {

using framework::ipc::Invoke;
using framework::ipc::read_string_argument;
using framework::json;

// Answers success with JSON null, or failure with the error text.
template <class Result>
void answer_unit(Invoke& invoke, const Result& result) {
  if (result) {
    invoke.responder->resolve(json());
  } else {
    invoke.responder->reject(result.error());
  }
}

// Answers failure with an argument's or a body's error text; the request counts as handled.
bool fail(Invoke& invoke, const std::string& text) {
  invoke.responder->reject(text);
  // Returns true because reject has already answered the request.
  return true;
}

}  // namespace

bool invoke_handler(Invoke& invoke) {
  const std::string& name = invoke.command;
  auto& responder = *invoke.responder;

  if (name == "greet") {
    // greet is the only command that passes a third argument to read_string_argument.
    auto who = read_string_argument(invoke, "name", "a borrowed string");
    if (!who) return fail(invoke, who.error());
    responder.resolve(json(greet(*who)));
    return true;
  }
  if (name == "unzip_file") {
    auto zip = read_string_argument(invoke, "zipPath");
    if (!zip) return fail(invoke, zip.error());
    auto dest = read_string_argument(invoke, "destPath");
    if (!dest) return fail(invoke, dest.error());
    answer_unit(invoke, unzip_file(*zip, *dest));
    return true;
  }
  if (name == "hash_zip_file") {
    auto zip = read_string_argument(invoke, "zipPath");
    if (!zip) return fail(invoke, zip.error());
    auto digest = hash_zip_file(*zip);
    if (digest) {
      responder.resolve(json(*digest));
    } else {
      responder.reject(digest.error());
    }
    return true;
  }
  if (name == "delete_file") {
    auto path = read_string_argument(invoke, "filePath");
    if (!path) return fail(invoke, path.error());
    answer_unit(invoke, delete_file(*path));
    return true;
  }
  if (name == "open_exe") {
    auto path = read_string_argument(invoke, "exePath");
    if (!path) return fail(invoke, path.error());
    answer_unit(invoke, open_exe(*path));
    return true;
  }
  if (name == "log_to_file") {
    auto level = read_string_argument(invoke, "level");
    if (!level) return fail(invoke, level.error());
    auto message = read_string_argument(invoke, "message");
    if (!message) return fail(invoke, message.error());
    // log_to_file cannot fail, so once both arguments are read the request always resolves with
    // null.
    log_to_file(*level, *message);
    responder.resolve(json());
    return true;
  }
  // Unknown names return false and leave the responder untouched.
  return false;
}

}  // namespace launcher
