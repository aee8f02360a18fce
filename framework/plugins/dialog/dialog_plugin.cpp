/*
 * Turns dialog commands from the page into native dialogs and sends the user's answer back through
 * the invoke's responder. invoke dispatches by command name. show_message and choose first parse
 * arguments with read_message_options or read_file_options, rejecting the call on the first bad
 * argument. They then hand the options to the application's Dialogs with a callback that resolves
 * later. The file pick callback adds each picked path to the FsOwnScope before answering, so the
 * page can use a path as soon as it receives it.
 */
#include "framework/plugins/dialog/dialog_plugin.h"

#include "framework/plugins/common/arguments.h"
#include "framework/runtime/app_handle.h"

namespace framework::plugins {
namespace {

namespace fs = std::filesystem;

// Injected into the page. The message is forced to a string, alert drops any rejection so a
// failing dialog raises nothing in the page, and confirm returns the bridge promise, which
// resolves with the boolean the confirm command answers.
constexpr char k_page_script[] = R"js((function () {
  function send(command, message) {
    return window.__TORVI_BRIDGE__.invoke(command, { message: String(message) });
  }
  window.alert = function (message) {
    send('plugin:dialog|message', message).catch(function () {});
  };
  window.confirm = function (message) {
    return send('plugin:dialog|confirm', message);
  };
})();
)js";

// Reads an optional string member: a missing key gives an empty optional, and a present key that
// is not a string gives string_value's error.
std::expected<std::optional<std::string>, std::string> member_text(const ipc::Invoke& invoke, const json* object,
                                                                   const std::string& key) {
  const json* value = optional_member(object, key);
  if (value == nullptr) return std::nullopt;
  auto text = string_value(invoke, key, *value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// A missing flag reads as false; a present non-boolean is an error.
std::expected<bool, std::string> member_flag(const ipc::Invoke& invoke, const json* object, const std::string& key) {
  const json* value = optional_member(object, key);
  if (value == nullptr) return false;
  return bool_value(invoke, key, *value);
}

std::expected<runtime::MessageDialogOptions, std::string> read_message_options(runtime::AppHandle& app,
                                                                               const ipc::Invoke& invoke,
                                                                               runtime::MessageButtons buttons) {
  runtime::MessageDialogOptions options;
  options.buttons = buttons;
  auto message = ipc::read_string_argument(invoke, "message");
  if (!message) return std::unexpected(message.error());
  options.message = std::move(*message);
  auto title = read_optional_string(invoke, "title");
  if (!title) return std::unexpected(title.error());
  options.title = title->value_or(app.context().config.product_name);
  auto kind = read_optional_string(invoke, "kind");
  if (!kind) return std::unexpected(kind.error());
  // An absent kind leaves the options' default kind. Any text other than the three listed, matched
  // case-sensitively, rejects the call; for example "Info" fails.
  if (*kind) {
    if (**kind == "info") {
      options.kind = runtime::MessageKind::Info;
    } else if (**kind == "warning") {
      options.kind = runtime::MessageKind::Warning;
    } else if (**kind == "error") {
      options.kind = runtime::MessageKind::Error;
    } else {
      return std::unexpected(ipc::invalid_args_text(
          "kind", invoke.command, "unknown variant `" + **kind + "`, expected one of `info`, `warning`, `error`"));
    }
  }
  auto ok_label = read_optional_string(invoke, "okLabel");
  if (!ok_label) return std::unexpected(ok_label.error());
  options.ok_label = *ok_label;
  auto cancel_label = read_optional_string(invoke, "cancelLabel");
  if (!cancel_label) return std::unexpected(cancel_label.error());
  options.cancel_label = *cancel_label;
  return options;
}

std::expected<runtime::FileDialogOptions, std::string> read_file_options(const ipc::Invoke& invoke, bool save) {
  runtime::FileDialogOptions options;
  options.save = save;
  auto object = optional_argument(invoke, "options");
  if (!object) return std::unexpected(object.error());
  // values stays null when the call sends no options, and is still passed as is to each member
  // lookup below.
  const json* values = *object;
  if (values != nullptr && !values->is_object()) {
    return std::unexpected(ipc::invalid_args_text(
        "options", invoke.command, "invalid type: " + ipc::describe_json_value(*values) + ", expected a map"));
  }
  auto title = member_text(invoke, values, "title");
  if (!title) return std::unexpected(title.error());
  options.title = *title;
  auto default_path = member_text(invoke, values, "defaultPath");
  if (!default_path) return std::unexpected(default_path.error());
  if (*default_path) options.default_path = fs::path(**default_path);
  // Folder and multiple selection are read only for open; a save call never looks at these keys.
  if (!save) {
    auto directory = member_flag(invoke, values, "directory");
    if (!directory) return std::unexpected(directory.error());
    options.directory = *directory;
    auto multiple = member_flag(invoke, values, "multiple");
    if (!multiple) return std::unexpected(multiple.error());
    options.multiple = *multiple;
  }
  if (const json* filters = optional_member(values, "filters")) {
    // One error text covers every malformed filter, for example a filter whose extensions list
    // holds a number.
    const std::string bad = ipc::invalid_args_text("filters", invoke.command,
                                                   "expected a list of {name, extensions} filters");
    if (!filters->is_array()) return std::unexpected(bad);
    for (const auto& filter : *filters) {
      const json* name = optional_member(&filter, "name");
      const json* extensions = optional_member(&filter, "extensions");
      if (name == nullptr || !name->is_string() || extensions == nullptr || !extensions->is_array()) {
        return std::unexpected(bad);
      }
      runtime::FileFilter converted{name->get<std::string>(), {}};
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) return std::unexpected(bad);
        converted.extensions.push_back(extension.get<std::string>());
      }
      options.filters.push_back(std::move(converted));
    }
  }
  return options;
}

class DialogPlugin final : public runtime::Plugin {
 public:
  explicit DialogPlugin(std::shared_ptr<FsOwnScope> fs_scope) : fs_scope_(std::move(fs_scope)) {}

  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override { return k_page_script; }

  // Returns false for any command not listed, so the call is not answered here; each listed
  // command is answered later through its responder.
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override {
    if (invoke.command == "message") {
      show_message(app, invoke, runtime::MessageButtons::Ok);
    } else if (invoke.command == "confirm") {
      show_message(app, invoke, runtime::MessageButtons::OkCancel);
    } else if (invoke.command == "ask") {
      show_message(app, invoke, runtime::MessageButtons::YesNo);
    } else if (invoke.command == "open") {
      choose(app, invoke, false);
    } else if (invoke.command == "save") {
      choose(app, invoke, true);
    } else {
      return false;
    }
    return true;
  }

 private:
  void show_message(runtime::AppHandle& app, ipc::Invoke& invoke, runtime::MessageButtons buttons) {
    auto options = read_message_options(app, invoke, buttons);
    if (!options) return invoke.responder->reject(options.error());
    // The responder is captured by copy because the dialog answers after invoke has returned; the
    // callback resolves the page's promise with the accepted flag.
    app.dialogs().message(*options, [responder = invoke.responder](bool accepted) {
      responder->resolve(json(accepted));
    });
  }

  void choose(runtime::AppHandle& app, ipc::Invoke& invoke, bool save) {
    auto options = read_file_options(invoke, save);
    if (!options) return invoke.responder->reject(options.error());
    // Copied out before the call because the callback runs later and needs them without the
    // options.
    bool directory = options->directory;
    bool multiple = options->multiple;
    app.dialogs().choose_files(
        *options, [responder = invoke.responder, scope = fs_scope_, directory, multiple](
                      std::optional<std::vector<fs::path>> picked) {
          // No pick (an empty optional) or an empty list answers null, even for multiple
          // selection.
          if (!picked || picked->empty()) return responder->resolve(json(nullptr));
          json paths = json::array();
          for (const auto& path : *picked) {
            // What the user picked, the page may then read or write.
            if (directory) {
              scope->allow_folder(path);
            } else {
              scope->allow_file(path);
            }
            paths.push_back(lossy_utf8(path.string()));
          }
          // With multiple, the page gets the array; otherwise it gets only the first picked path,
          // so ["/a", "/b"] answers "/a".
          responder->resolve(multiple ? paths : paths.front());
        });
  }

  std::shared_ptr<FsOwnScope> fs_scope_;
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_dialog_plugin(std::shared_ptr<FsOwnScope> fs_scope) {
  return std::make_unique<DialogPlugin>(std::move(fs_scope));
}

// Uses the shared own scope, so picks made through this plugin reach any file capability built on
// the same instance.
std::unique_ptr<runtime::Plugin> make_dialog_plugin() { return make_dialog_plugin(shared_fs_own_scope()); }

}  // namespace framework::plugins
