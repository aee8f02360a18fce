/*
 * Builds and manages a popup's GTK window and web view. The constructor makes the view related to
 * the opener, with an empty content manager and the opener's settings, and holds a reference to
 * its toplevel window. The view's signals and the window's destroy signal are tied to this object.
 * The window is first shown on ready-to-show, placed by place_popup. It goes away through GTK,
 * which clears web_view_ and runs on_destroyed, or through close_now, which clears the callback
 * first.
 */
#include "framework/gtk/popup_window.h"

#include "framework/gtk/popup_placement.h"

namespace framework::gtk {
namespace {

ScreenRect frame_of(GtkWindow* window) {
  ScreenRect rect;
  gtk_window_get_position(window, &rect.x, &rect.y);
  gtk_window_get_size(window, &rect.width, &rect.height);
  return rect;
}

ScreenRect work_area_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Tries the window's own monitor, then the primary, then the first; with none, the work area is
  // the default popup size at the origin.
  GdkMonitor* monitor = gdk != nullptr ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, k_popup_default_width, k_popup_default_height};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

}  // namespace

PopupWindow::PopupWindow(WebKitWebView* opener, GtkWindow* anchor, std::function<void(PopupWindow&)> on_destroyed)
    : anchor_(anchor), on_destroyed_(std::move(on_destroyed)) {
  // The weak pointer nulls anchor_ when the launcher window is finalized, so the anchor may go
  // first.
  if (anchor_ != nullptr) g_object_add_weak_pointer(G_OBJECT(anchor_), reinterpret_cast<gpointer*>(&anchor_));

  // An empty content manager of its own states that the popup carries none of the launcher's page
  // scripts or message handler. (WebKit 2.50 still runs a related view's pages with the opener's
  // user content, so the page scripts' allow-list is what keeps the bridge out of popups.)
  WebKitUserContentManager* no_content = webkit_user_content_manager_new();
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "user-content-manager",
                                           no_content, "settings", webkit_web_view_get_settings(opener), nullptr));
  g_object_unref(no_content);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // Sinks GTK's floating reference into one this object owns, so window_ stays a valid pointer
  // after destroy until the destructor releases it.
  g_object_ref_sink(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));

  g_signal_connect(web_view_, "ready-to-show",
                   G_CALLBACK(+[](WebKitWebView*, gpointer self) { static_cast<PopupWindow*>(self)->show_placed(); }),
                   this);
  // window.close() from the page, which WebKit allows for windows that a script opened.
  g_signal_connect(web_view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     gtk_widget_destroy(GTK_WIDGET(static_cast<PopupWindow*>(self)->window_));
                   }),
                   this);
  g_signal_connect(web_view_, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer self) {
                     const char* title = webkit_web_view_get_title(view);
                     gtk_window_set_title(static_cast<PopupWindow*>(self)->window_, title != nullptr ? title : "");
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* popup = static_cast<PopupWindow*>(self);
                     popup->web_view_ = nullptr;
                     // Moved into a local before the call, so the callback runs at most once.
                     if (auto done = std::move(popup->on_destroyed_)) done(*popup);
                   }),
                   this);
}

PopupWindow::~PopupWindow() {
  close_now();
  // close_now runs first, so any destroy it causes skips on_destroyed; the window's handlers are
  // dropped before the last reference.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_unref(window_);
  if (anchor_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(anchor_), reinterpret_cast<gpointer*>(&anchor_));
}

void PopupWindow::close_now() {
  on_destroyed_ = nullptr;
  // web_view_ is null once the window is destroyed, so a repeated call destroys nothing.
  if (web_view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(web_view_, this);
    web_view_ = nullptr;
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void PopupWindow::show_placed() {
  GdkRectangle asked{0, 0, 0, 0};
  // A page that asked for no size leaves width and height 0, which place_popup turns into its
  // defaults.
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(web_view_), &asked);
  GtkWindow* reference = anchor_ != nullptr ? anchor_ : window_;
  // With no launcher, the work area itself is centred on. Traced: asked 500x600, launcher 100,100
  // sized 1000x800, work area 0,0 1920x1080 give x 350, y 200.
  ScreenRect launcher = anchor_ != nullptr ? frame_of(anchor_) : work_area_of(window_);
  ScreenRect place = place_popup(asked.width, asked.height, launcher, work_area_of(reference));
  gtk_window_set_default_size(window_, place.width, place.height);
  gtk_window_move(window_, place.x, place.y);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

}  // namespace framework::gtk
