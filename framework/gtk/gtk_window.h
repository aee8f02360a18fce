// One application window: a GTK window whose whole surface is a WebKit web view, created from a
// WindowConfig. Main thread only.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/context/app_context.h"
#include "framework/runtime/app_handle.h"

namespace framework::gtk {

class GtkWebWindow final : public runtime::WindowHandle {
 public:
  // Creates the window and its web view in `web_context` (whose schemes and data folders the
  // application set up), with `content_manager` carrying the page scripts and message handler.
  GtkWebWindow(const context::WindowConfig& config, const context::Icon& icon, WebKitWebContext* web_context,
               WebKitUserContentManager* content_manager, std::function<void(GtkWebWindow&)> on_destroyed);
  ~GtkWebWindow() override;

  void load(const std::string& url);
  void show();

  GtkWindow* gtk_window() const { return window_; }
  // The address of the document now shown: it changes when a navigation commits, not when one
  // starts, so a message from the old document is never taken as the new one's.
  const std::string& committed_uri() const { return committed_uri_; }
  WebKitWebView* web_view() const { return web_view_; }

  std::string label() const override { return config_.label; }
  std::string title() const override;
  runtime::Position inner_position() const override;
  runtime::Position outer_position() const override;
  runtime::Size inner_size() const override;
  runtime::Size outer_size() const override;
  double scale_factor() const override;
  bool is_fullscreen() const override;
  bool is_minimized() const override;
  bool is_maximized() const override;
  bool is_focused() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override { return config_.maximizable && is_resizable(); }
  bool is_minimizable() const override { return config_.minimizable; }
  bool is_closable() const override { return gtk_window_get_deletable(window_); }
  bool is_visible() const override;
  bool is_enabled() const override;
  std::string theme() const override;
  std::optional<runtime::Monitor> current_monitor() const override;
  std::optional<runtime::Monitor> primary_monitor() const override;
  std::vector<runtime::Monitor> available_monitors() const override;
  std::optional<runtime::Monitor> monitor_from_point(double x, double y) const override;
  runtime::Position cursor_position() const override;
  void toggle_maximize() override;
  void close() override;

 private:
  context::WindowConfig config_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  std::string committed_uri_;
  std::function<void(GtkWebWindow&)> on_destroyed_;
};

}  // namespace framework::gtk
