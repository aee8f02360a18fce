// A window that a page's script opened: a normal decorated, resizable GTK window holding a web
// view made from WebKit's "create" request with the opener's view as its related view, so it
// shares the opener's web process, storage and session, and `window.opener`, `postMessage`
// and `window.close()` work between the two. It belongs to no label: it gets neither the page
// bridge nor the commands. Main thread only.
#pragma once

#include <functional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace framework::gtk {

class PopupWindow {
 public:
  // Creates the window and its view (not shown until WebKit says the page is ready). `anchor` is
  // the launcher window it is centred on; it may go away before the popup does.
  // `on_destroyed` runs once when the window is gone, by whatever means.
  PopupWindow(WebKitWebView* opener, GtkWindow* anchor, std::function<void(PopupWindow&)> on_destroyed);
  ~PopupWindow();
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  // The new view, for WebKit's "create" request; null once the window is gone.
  WebKitWebView* web_view() const { return web_view_; }
  GtkWindow* anchor() const { return anchor_; }
  GtkWindow* gtk_window() const { return window_; }

  // Closes the window now, without calling `on_destroyed`.
  void close_now();

 private:
  void show_placed();

  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  GtkWindow* anchor_ = nullptr;  // weak
  std::function<void(PopupWindow&)> on_destroyed_;
};

}  // namespace framework::gtk
