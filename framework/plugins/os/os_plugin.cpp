/*
 * Serves facts about the operating system to the page in two ways: eight commands, routed by name
 * through a command table, and a script that page_script returns for the page. Each command
 * answers with one fact as JSON. The fixed facts are constants from os_facts. arch, version,
 * locale and hostname are asked of os_facts again on every call, so this file keeps no state of
 * its own.
 */
#include "framework/plugins/os/os_plugin.h"

#include "framework/plugins/common/command_table.h"
#include "framework/plugins/os/os_facts.h"

namespace framework::plugins {
namespace {

// Copies the view into a std::string so that it becomes a JSON string value.
json text(std::string_view value) { return json(std::string(value)); }

CommandResult platform(runtime::AppHandle&, ipc::Invoke&) { return json_response(text(os_facts::k_platform)); }
CommandResult os_type(runtime::AppHandle&, ipc::Invoke&) { return json_response(text(os_facts::k_os_type)); }
CommandResult family(runtime::AppHandle&, ipc::Invoke&) { return json_response(text(os_facts::k_family)); }
CommandResult arch(runtime::AppHandle&, ipc::Invoke&) { return json_response(text(os_facts::arch())); }
CommandResult exe_extension(runtime::AppHandle&, ipc::Invoke&) {
  return json_response(text(os_facts::k_exe_extension));
}
CommandResult version(runtime::AppHandle&, ipc::Invoke&) { return json_response(os_facts::version()); }

// A missing language tag answers null rather than failing, so the page gets null under the C
// locale or when no locale variable is set.
CommandResult locale(runtime::AppHandle&, ipc::Invoke&) {
  auto tag = os_facts::locale();
  return json_response(tag ? json(*tag) : json(nullptr));
}

// A failed lookup rejects the call with the text from os_facts; a name that succeeds is passed
// through lossy_utf8 before it goes into the JSON.
CommandResult hostname(runtime::AppHandle&, ipc::Invoke&) {
  auto name = os_facts::hostname();
  if (!name) return std::unexpected(name.error());
  return json_response(lossy_utf8(*name));
}

constexpr CommandEntry k_commands[] = {
    {"platform", platform}, {"os_type", os_type}, {"family", family}, {"arch", arch},
    {"exe_extension", exe_extension}, {"version", version}, {"locale", locale}, {"hostname", hostname},
};

class OsPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "os"; }

  // Holds the facts of the matching commands plus eol, which no command answers. Object.freeze
  // together with a non-writable, non-configurable property stops page code from replacing the
  // global or changing its members.
  std::string page_script() const override {
    json facts = {
        {"eol", text(os_facts::k_eol)},
        {"os_type", text(os_facts::k_os_type)},
        {"platform", text(os_facts::k_platform)},
        {"family", text(os_facts::k_family)},
        {"version", lossy_utf8(os_facts::version())},
        {"arch", text(os_facts::arch())},
        {"exe_extension", text(os_facts::k_exe_extension)},
    };
    // JSON text is a valid script literal, so the kernel's text cannot break out of it.
    return "Object.defineProperty(window, '__TORVI_OS__', {value: Object.freeze(" + facts.dump() +
           "), enumerable: false, writable: false, configurable: false});\n";
  }

  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_os_plugin() { return std::make_unique<OsPlugin>(); }

}  // namespace framework::plugins
