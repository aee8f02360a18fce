// An in-memory application for driving capabilities without a window: records the scripts run
// in the page, queues main-thread tasks until the test pumps them, and stands in for the window,
// the dialogs and the shell. The command authority is a real one built from the grants the test
// gives. Tasks may be posted from any thread; everything else is for the test's own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/acl/resolved_acl.h"
#include "framework/ipc/invoke.h"
#include "framework/runtime/app_handle.h"
#include "framework/runtime/plugin.h"

namespace torvi::testing {

using framework::json;

class FakeWindow final : public framework::runtime::WindowHandle {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  std::string title() const override { return title_; }
  framework::runtime::Position inner_position() const override { return {10, 20}; }
  framework::runtime::Position outer_position() const override { return {10, 20}; }
  framework::runtime::Size inner_size() const override { return {1274, 720}; }
  framework::runtime::Size outer_size() const override { return {1274, 720}; }
  double scale_factor() const override { return 1.0; }
  bool is_fullscreen() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized; }
  bool is_focused() const override { return true; }
  bool is_decorated() const override { return false; }
  bool is_resizable() const override { return resizable; }
  bool is_maximizable() const override { return true; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_enabled() const override { return true; }
  std::string theme() const override { return "dark"; }
  std::optional<framework::runtime::Monitor> current_monitor() const override { return monitor(); }
  std::optional<framework::runtime::Monitor> primary_monitor() const override { return monitor(); }
  std::vector<framework::runtime::Monitor> available_monitors() const override { return {monitor()}; }
  std::optional<framework::runtime::Monitor> monitor_from_point(double x, double y) const override {
    if (x < 0 || y < 0 || x >= 1920 || y >= 1080) return std::nullopt;
    return monitor();
  }
  framework::runtime::Position cursor_position() const override { return {5, 6}; }
  void toggle_maximize() override { maximized = !maximized; }
  void close() override { closed = true; }

  static framework::runtime::Monitor monitor() {
    return {"FAKE-1", {1920, 1080}, {0, 0}, {1920, 1040}, {0, 40}, 1.0};
  }

  bool maximized = false;
  bool resizable = true;
  bool closed = false;

 private:
  std::string label_;
  std::string title_ = "Test Window";
};

class FakeDialogs final : public framework::runtime::Dialogs {
 public:
  void message(const framework::runtime::MessageDialogOptions& options, std::function<void(bool)> done) override {
    messages.push_back(options);
    done(accept_messages);
  }
  void choose_files(const framework::runtime::FileDialogOptions& options,
                    std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override {
    file_dialogs.push_back(options);
    done(picks);
  }

  bool accept_messages = true;
  std::optional<std::vector<std::filesystem::path>> picks;
  std::vector<framework::runtime::MessageDialogOptions> messages;
  std::vector<framework::runtime::FileDialogOptions> file_dialogs;
};

class FakeShell final : public framework::runtime::Shell {
 public:
  std::expected<void, std::string> open(const std::string& uri, const std::optional<std::string>& with) override {
    opened.push_back({uri, with});
    return {};
  }
  std::expected<void, std::string> reveal(const std::filesystem::path& path) override {
    revealed.push_back(path);
    return {};
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> opened;
  std::vector<std::filesystem::path> revealed;
};

// The answer a request received.
struct Answer {
  bool ok = false;
  framework::ipc::InvokeResponse value;

  const json& json_value() const { return std::get<json>(value); }
  // The failure text (empty for a success or a non-text failure).
  std::string error() const;
  const framework::ipc::Bytes& bytes() const { return std::get<framework::ipc::Bytes>(value); }
  bool is_bytes() const { return std::holds_alternative<framework::ipc::Bytes>(value); }
};

class FakeApp final : public framework::runtime::AppHandle {
 public:
  // `acl` supplies the grants and scopes; the folders follow the environment (XDG variables)
  // with `identifier` as the application's folder name.
  explicit FakeApp(framework::acl::ResolvedAcl acl = {}, std::string identifier = "torvitest");
  // Runs with a whole application context (the launcher's own, say).
  explicit FakeApp(framework::context::AppContext context);
  ~FakeApp() override;

  // AppHandle
  const framework::context::AppContext& context() const override { return context_; }
  const framework::system::PathResolver& paths() const override { return paths_; }
  framework::runtime::ResourceTable& resources() override { return resources_; }
  void post_to_main(std::function<void()> task) override;
  framework::runtime::WindowHandle* window(std::string_view label) override;
  std::vector<framework::runtime::WindowHandle*> windows() override;
  void evaluate_script(std::string_view webview_label, std::string script) override;
  framework::runtime::Dialogs& dialogs() override { return dialogs_; }
  framework::runtime::Shell& shell() override { return shell_; }
  void exit(int code) override { exit_codes.push_back(code); }
  void restart() override { ++restarts; }

  // Runs the queued main-thread tasks; with a timeout, waits for at least one to arrive first.
  std::size_t pump();
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits, without running anything, until a task is queued.
  bool wait_posted(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Sends one command as the page of `page_url` in window "main" would, with the grants that
  // the authority gives for "plugin:<plugin>|<command>"; returns the answer once it arrives
  // (pumping the main-thread queue), or nothing when the plugin does not know the command.
  std::optional<Answer> call(framework::runtime::Plugin& plugin, const std::string& command, json args);
  std::optional<Answer> call_bytes(framework::runtime::Plugin& plugin, const std::string& command,
                                   framework::ipc::Bytes body, std::map<std::string, std::string> headers);
  // Starts a command without waiting for its answer; the answer lands in `*answer`.
  bool start(framework::runtime::Plugin& plugin, framework::ipc::Invoke invoke, std::shared_ptr<std::optional<Answer>> answer);
  framework::ipc::Invoke make_invoke(const framework::runtime::Plugin& plugin, const std::string& command,
                                     framework::ipc::InvokeBody body);

  FakeWindow& main_window() { return *windows_.front(); }
  FakeDialogs& fake_dialogs() { return dialogs_; }
  FakeShell& fake_shell() { return shell_; }

  std::string page_url = "torvi://localhost/";
  std::vector<std::pair<std::string, std::string>> scripts;  // (web view label, script)
  std::vector<int> exit_codes;
  int restarts = 0;

 private:
  framework::context::AppContext context_;
  framework::system::PathResolver paths_;
  framework::runtime::ResourceTable resources_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  FakeDialogs dialogs_;
  FakeShell shell_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// One grant for the window "main" from the application's own pages, with an optional scope id.
framework::acl::ResolvedCommand grant(std::optional<std::uint64_t> scope_id = std::nullopt);

// Points HOME and the XDG variables at a fresh temporary folder for the life of the object.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace torvi::testing
