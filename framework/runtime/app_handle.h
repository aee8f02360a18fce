// What a running application offers its plugins and start-up hook: the context, the window,
// dialogs, the system shell, the page and the event loop. Implemented by the platform backend
// and by test doubles. Main thread only unless a member says otherwise.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context/app_context.h"
#include "framework/runtime/resource_table.h"
#include "framework/system/paths.h"

namespace framework::runtime {

struct Position {
  double x = 0;
  double y = 0;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct Monitor {
  std::string name;
  Size size;          // physical pixels
  Position position;  // physical pixels
  Size work_area_size;
  Position work_area_position;
  double scale_factor = 1.0;
};

// One native window. Sizes and positions are physical pixels.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual std::string label() const = 0;
  virtual std::string title() const = 0;
  virtual Position inner_position() const = 0;
  virtual Position outer_position() const = 0;
  virtual Size inner_size() const = 0;
  virtual Size outer_size() const = 0;
  virtual double scale_factor() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_enabled() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::vector<Monitor> available_monitors() const = 0;
  virtual std::optional<Monitor> monitor_from_point(double x, double y) const = 0;
  virtual Position cursor_position() const = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
};

enum class MessageKind { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageDialogOptions {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
  MessageButtons buttons = MessageButtons::Ok;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::optional<std::filesystem::path> default_path;
  bool directory = false;
  bool multiple = false;
  bool save = false;
};

// Modal dialogs; each answers through its callback on the main thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // `accepted` is true for OK / Yes.
  virtual void message(const MessageDialogOptions& options, std::function<void(bool accepted)> done) = 0;
  // Nothing when the user cancelled.
  virtual void choose_files(const FileDialogOptions& options,
                            std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) = 0;
};

// Hands addresses and files to the desktop. Safe for concurrent use.
class Shell {
 public:
  virtual ~Shell() = default;
  // Opens `uri` in the default program, or in `with` when given.
  virtual std::expected<void, std::string> open(const std::string& uri, const std::optional<std::string>& with) = 0;
  virtual std::expected<void, std::string> reveal(const std::filesystem::path& path) = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual const context::AppContext& context() const = 0;
  virtual const system::PathResolver& paths() const = 0;
  virtual ResourceTable& resources() = 0;

  // Runs `task` on the main thread soon. Safe to call from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;

  virtual WindowHandle* window(std::string_view label) = 0;
  virtual std::vector<WindowHandle*> windows() = 0;

  // Runs `script` in the top frame of the web view `webview_label`.
  virtual void evaluate_script(std::string_view webview_label, std::string script) = 0;

  virtual Dialogs& dialogs() = 0;
  virtual Shell& shell() = 0;

  // Ends the process after the framework's exit clean-up.
  virtual void exit(int code) = 0;
  // Starts a new instance of the program, then exits.
  virtual void restart() = 0;
};

}  // namespace framework::runtime
