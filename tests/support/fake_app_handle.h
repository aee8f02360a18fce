// An in-memory AppHandle for tests: posted tasks run when the test pumps them, scripts sent to
// the page are recorded, dialogs and the shell answer as the test says, windows are simple
// records. Single-threaded apart from post_to_main, which may be called from any thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/runtime/app_handle.h"

namespace testsupport {

// Reports fixed geometry and a single monitor; only `maximized` and `closed` change, through
// `toggle_maximize` and `close`.
class FakeWindow : public framework::runtime::WindowHandle {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  std::string title() const override { return "Fake"; }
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
  bool is_resizable() const override { return false; }
  bool is_maximizable() const override { return true; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  // The window counts as visible until `close` is called.
  bool is_visible() const override { return !closed; }
  bool is_enabled() const override { return true; }
  std::string theme() const override { return "light"; }
  std::optional<framework::runtime::Monitor> current_monitor() const override { return monitor(); }
  std::optional<framework::runtime::Monitor> primary_monitor() const override { return monitor(); }
  std::vector<framework::runtime::Monitor> available_monitors() const override { return {monitor()}; }
  // Every point maps to the same monitor, whatever its coordinates.
  std::optional<framework::runtime::Monitor> monitor_from_point(double, double) const override { return monitor(); }
  framework::runtime::Position cursor_position() const override { return {1, 2}; }
  void toggle_maximize() override { maximized = !maximized; }
  void close() override { closed = true; }

  static framework::runtime::Monitor monitor() {
    return {"Fake monitor", {1920, 1080}, {0, 0}, {1920, 1040}, {0, 0}, 1.0};
  }

  bool closed = false;
  bool maximized = false;

 private:
  std::string label_;
};

// Records each request and calls `done` synchronously before returning, answering with `accept` or
// `picks`; `picks` starts as `nullopt`, so the file dialog reports no choice until a test sets it.
class FakeDialogs : public framework::runtime::Dialogs {
 public:
  void message(const framework::runtime::MessageDialogOptions& options, std::function<void(bool)> done) override {
    messages.push_back(options);
    done(accept);
  }
  void choose_files(const framework::runtime::FileDialogOptions& options,
                    std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override {
    file_dialogs.push_back(options);
    done(picks);
  }
  bool accept = true;
  std::optional<std::vector<std::filesystem::path>> picks;
  std::vector<framework::runtime::MessageDialogOptions> messages;
  std::vector<framework::runtime::FileDialogOptions> file_dialogs;
};

// Records every `open` and `reveal` in call order, and both always report success.
class FakeShell : public framework::runtime::Shell {
 public:
  std::expected<void, std::string> open(const std::string& uri, const std::optional<std::string>& with) override {
    opened.emplace_back(uri, with);
    return {};
  }
  std::expected<void, std::string> reveal(const std::filesystem::path& path) override {
    revealed.push_back(path);
    return {};
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> opened;
  std::vector<std::filesystem::path> revealed;
};

// Holds the context by reference, so the caller's context must outlive the handle; one window
// labelled "main" exists from construction.
class FakeAppHandle : public framework::runtime::AppHandle {
 public:
  explicit FakeAppHandle(framework::context::AppContext& context)
      : context_(context), paths_(context.config.identifier) {
    windows_.push_back(std::make_unique<FakeWindow>("main"));
  }

  const framework::context::AppContext& context() const override { return context_; }
  const framework::system::PathResolver& paths() const override { return paths_; }
  framework::runtime::ResourceTable& resources() override { return resources_; }

  // The lock allows posting from other threads, but no waiter is notified; tasks run only when the
  // test calls `pump`.
  void post_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }

  // Runs posted tasks (and those they post) until none is left; returns how many ran.
  int pump() {
    int ran = 0;
    while (true) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        // The lock covers only taking one task off the queue. The task runs unlocked, so tasks it
        // posts join the queue and run in this same loop.
        if (tasks_.empty()) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }

  // Searches the windows by label and returns `nullptr` when none matches.
  framework::runtime::WindowHandle* window(std::string_view label) override {
    for (auto& window : windows_) {
      if (window->label() == label) return window.get();
    }
    return nullptr;
  }
  std::vector<framework::runtime::WindowHandle*> windows() override {
    std::vector<framework::runtime::WindowHandle*> all;
    for (auto& window : windows_) all.push_back(window.get());
    return all;
  }
  // The front window is the "main" one created by the constructor.
  FakeWindow& main_window() { return *windows_.front(); }

  void evaluate_script(std::string_view webview_label, std::string script) override {
    scripts.emplace_back(std::string(webview_label), std::move(script));
  }
  framework::runtime::Dialogs& dialogs() override { return dialogs_; }
  framework::runtime::Shell& shell() override { return shell_; }
  // `exit` keeps only the most recent code, and `restart` only sets a flag.
  void exit(int code) override { exit_code = code; }
  void restart() override { restarted = true; }

  FakeDialogs& fake_dialogs() { return dialogs_; }
  FakeShell& fake_shell() { return shell_; }

  // (web view label, script) pairs, in the order `evaluate_script` was called.
  std::vector<std::pair<std::string, std::string>> scripts;
  std::optional<int> exit_code;
  bool restarted = false;

 private:
  // A reference to the context passed to the constructor, not a copy.
  framework::context::AppContext& context_;
  framework::system::PathResolver paths_;
  framework::runtime::ResourceTable resources_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  FakeDialogs dialogs_;
  FakeShell shell_;
};

}  // namespace testsupport
