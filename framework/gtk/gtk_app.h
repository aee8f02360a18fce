// The running application on GTK and WebKit: owns the context, the capabilities, the web
// context with the app and command protocols, and the windows; runs the event loop. Main
// thread only, except post_to_main.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/gio_shell.h"
#include "framework/gtk/gtk_dialogs.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/navigation_guard.h"
#include "framework/gtk/web_extension_folder.h"
#include "framework/ipc/dispatcher.h"
#include "framework/ipc/plugin_registry.h"
#include "framework/runtime/builder.h"

namespace framework::gtk {

// The scheme the embedded pages are served on, and the command protocol's scheme.
inline constexpr char k_app_scheme[] = "torvi";
inline constexpr char k_ipc_scheme[] = "torvi-ipc";

class GtkApp final : public runtime::AppHandle {
 public:
  GtkApp(runtime::ApplicationParts parts, context::AppContext context, std::string invoke_key);
  ~GtkApp() override;

  // Initialises the capabilities and runs the loop until the last window closes; returns an
  // error when the application cannot be built or started.
  std::expected<void, std::string> run();

  const context::AppContext& context() const override { return context_; }
  const system::PathResolver& paths() const override { return paths_; }
  runtime::ResourceTable& resources() override { return resources_; }
  void post_to_main(std::function<void()> task) override;
  runtime::WindowHandle* window(std::string_view label) override;
  std::vector<runtime::WindowHandle*> windows() override;
  void evaluate_script(std::string_view webview_label, std::string script) override;
  runtime::Dialogs& dialogs() override { return dialogs_; }
  runtime::Shell& shell() override { return shell_; }
  void exit(int code) override;
  void restart() override;

  std::string app_origin() const;

 private:
  std::expected<void, std::string> on_ready();
  std::expected<void, std::string> create_web_context();
  std::string page_url(const context::WindowConfig& window) const;
  void handle_app_request(WebKitURISchemeRequest* request);
  void handle_ipc_request(WebKitURISchemeRequest* request);
  // Takes a page call from the web-process extension; false when the message is not one.
  bool handle_page_call(WebKitWebView* view, WebKitUserMessage* call);
  GtkWebWindow* find_window(std::string_view label) const;
  // The labelled window showing `view`; null for any other view (a popup's).
  GtkWebWindow* window_of_view(WebKitWebView* view) const;
  void window_destroyed(GtkWebWindow& window);

  context::AppContext context_;
  system::PathResolver paths_;
  runtime::ResourceTable resources_;
  ipc::PluginRegistry plugins_;
  runtime::SetupHook setup_;
  ipc::Dispatcher dispatcher_;
  std::string invoke_key_;
  GtkDialogs dialogs_;
  GioShell shell_;
  NavigationGuard navigation_{shell_};
  WebKitWebContext* web_context_ = nullptr;
  std::optional<WebExtensionFolder> extension_folder_;
  std::vector<std::unique_ptr<GtkWebWindow>> windows_;
  bool quitting_ = false;
};

}  // namespace framework::gtk
