/*
 * Builds one top-level GTK window holding a single WebKit view, configured once from the stored
 * WindowConfig, and answers the runtime's window queries from GTK and GDK state. The constructor
 * wires two signals to this object: a load commit updates committed_uri_, and the window's
 * "destroy" clears web_view_ and reports to on_destroyed_. The destructor disconnects both before
 * destroying the window. Positions and sizes are GTK's logical pixels multiplied by the scale
 * factor, and monitor_from_point divides back.
 */
#include "framework/gtk/gtk_window.h"

namespace framework::gtk {
namespace {

// GDK gives geometry and work area in logical units, so each is multiplied by the integer scale
// factor. A 1920x1080 monitor at scale 2 reports 3840x2160. A monitor without a model keeps the
// default name.
runtime::Monitor describe(GdkMonitor* monitor) {
  runtime::Monitor out;
  if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  out.scale_factor = scale;
  out.size = {static_cast<double>(geometry.width * scale), static_cast<double>(geometry.height * scale)};
  out.position = {static_cast<double>(geometry.x * scale), static_cast<double>(geometry.y * scale)};
  out.work_area_size = {static_cast<double>(work.width * scale), static_cast<double>(work.height * scale)};
  out.work_area_position = {static_cast<double>(work.x * scale), static_cast<double>(work.y * scale)};
  return out;
}

}  // namespace

GtkWebWindow::GtkWebWindow(const context::WindowConfig& config, const context::Icon& icon,
                           WebKitWebContext* web_context, WebKitUserContentManager* content_manager,
                           std::function<void(GtkWebWindow&)> on_destroyed)
    : config_(config), on_destroyed_(std::move(on_destroyed)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // This takes a reference owned by this object, so window_ stays a valid pointer until the
  // destructor's unref, even after the window is destroyed.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, config_.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(config_.width), static_cast<int>(config_.height));
  if (!config_.resizable) {
    // A fixed size: GTK's non-resizable windows take their size from the content's request.
    gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(config_.width), static_cast<int>(config_.height));
  }
  gtk_window_set_resizable(window_, config_.resizable);
  gtk_window_set_decorated(window_, config_.decorations);
  gtk_window_set_deletable(window_, config_.closable);
  gtk_window_set_skip_taskbar_hint(window_, config_.skip_taskbar);
  gtk_window_set_keep_above(window_, config_.always_on_top);
  gtk_window_set_keep_below(window_, config_.always_on_bottom);
  gtk_window_set_accept_focus(window_, config_.focus);
  // Centring is requested first. An explicit position then moves the window, but only when both x
  // and y are set.
  if (config_.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (config_.x && config_.y) gtk_window_move(window_, static_cast<int>(*config_.x), static_cast<int>(*config_.y));
  if (config_.visible_on_all_workspaces) gtk_window_stick(window_);

  if (!icon.rgba.empty()) {
    // Pixels are RGBA, 8 bits per channel with alpha, in rows of width*4 bytes: a 32-pixel-wide
    // icon has 128-byte rows. The pixbuf takes its own reference to the bytes, so the local
    // reference is dropped at once.
    GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    icon_ = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                      static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(pixels);
    gtk_window_set_icon(window_, icon_);
  }

  if (config_.transparent) {
    // An RGBA visual where the screen has one (a compositing window manager); otherwise the
    // window stays opaque behind the page.
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  // The web context and the user content manager are construct-only properties, so the view is
  // built with g_object_new rather than webkit_web_view_new.
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                           content_manager, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
  // Developer tools stay off unless the config sets devtools.
  webkit_settings_set_enable_developer_extras(settings, config_.devtools.value_or(false));
  // The wallet kit opens its login window after a network round trip, long after the click;
  // such windows become popups under the navigation guard's rules.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (config_.user_agent) webkit_settings_set_user_agent(settings, config_.user_agent->c_str());
  if (config_.transparent) {
    // A fully transparent page background lets the RGBA visual show through wherever the page
    // paints nothing.
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view_, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  if (config_.drag_drop_enabled) {
    // Drops are the window's own business, not the web engine's: WebKit never sees a dropped
    // file or link, so none can replace the page. With native handling off, the page gets
    // drops as HTML drag-and-drop and the navigation guard stops what it leaves unhandled.
    gtk_drag_dest_unset(GTK_WIDGET(web_view_));
  }
  // Only the commit of a load updates committed_uri_; other load events leave it. A view with no
  // URI stores an empty string.
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     const char* uri = webkit_web_view_get_uri(view);
                     static_cast<GtkWebWindow*>(self)->committed_uri_ = uri != nullptr ? uri : "";
                   }),
                   this);

  // The web view is a child of the window and is destroyed with it. So the pointer is cleared
  // before on_destroyed_ runs, and the destructor then skips disconnecting from it.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<GtkWebWindow*>(self);
                     window->web_view_ = nullptr;
                     if (window->on_destroyed_) window->on_destroyed_(*window);
                   }),
                   this);
}

// Handlers are disconnected first so the destroy below does not run the "destroy" handler and call
// on_destroyed_ from inside the destructor. The icon pixbuf is released after the window that used
// it.
GtkWebWindow::~GtkWebWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (web_view_ != nullptr) g_signal_handlers_disconnect_by_data(web_view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }
  if (icon_ != nullptr) g_object_unref(icon_);
}

void GtkWebWindow::load(const std::string& url) { webkit_web_view_load_uri(web_view_, url.c_str()); }

// show_all maps the web view too. Hiding the window afterwards for an invisible config keeps the
// children marked visible, so a later show of the window alone displays the page. Maximize and
// fullscreen are requested after showing. Focus is taken only when the window is both focusable
// and visible.
void GtkWebWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (!config_.visible) gtk_widget_hide(GTK_WIDGET(window_));
  if (config_.maximized) gtk_window_maximize(window_);
  if (config_.fullscreen) gtk_window_fullscreen(window_);
  if (config_.focus && config_.visible) gtk_window_present(window_);
}

std::string GtkWebWindow::title() const {
  const char* text = gtk_window_get_title(window_);
  return text != nullptr ? text : "";
}

// This is the client area's origin in root coordinates. Before the window is realized there is no
// GdkWindow and the answer is (0, 0).
runtime::Position GtkWebWindow::inner_position() const {
  int x = 0, y = 0;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_get_origin(gdk, &x, &y);
  double scale = scale_factor();
  return {x * scale, y * scale};
}

runtime::Position GtkWebWindow::outer_position() const {
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  double scale = scale_factor();
  return {x * scale, y * scale};
}

// The allocated size of the window widget, scaled: 800x600 logical at scale 2 gives 1600x1200.
runtime::Size GtkWebWindow::inner_size() const {
  double scale = scale_factor();
  return {gtk_widget_get_allocated_width(GTK_WIDGET(window_)) * scale,
          gtk_widget_get_allocated_height(GTK_WIDGET(window_)) * scale};
}

runtime::Size GtkWebWindow::outer_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  double scale = scale_factor();
  return {width * scale, height * scale};
}

double GtkWebWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

// An unrealized window has no GdkWindow and is reported as not fullscreen; is_minimized follows
// the same rule.
bool GtkWebWindow::is_fullscreen() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

bool GtkWebWindow::is_minimized() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

bool GtkWebWindow::is_maximized() const { return gtk_window_is_maximized(window_); }
bool GtkWebWindow::is_focused() const { return gtk_window_has_toplevel_focus(window_); }
bool GtkWebWindow::is_decorated() const { return gtk_window_get_decorated(window_); }
bool GtkWebWindow::is_resizable() const { return gtk_window_get_resizable(window_); }
bool GtkWebWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool GtkWebWindow::is_enabled() const { return gtk_widget_get_sensitive(GTK_WIDGET(window_)); }

// Reads the GTK setting that asks for dark theme variants, not how the theme itself looks. When
// the setting is false, the answer is "light".
std::string GtkWebWindow::theme() const {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark ? "dark" : "light";
}

// Before the window is realized GDK cannot place it on a monitor, so the primary monitor answers
// instead.
std::optional<runtime::Monitor> GtkWebWindow::current_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return primary_monitor();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

// When the display names no primary monitor, the first monitor stands in; a display with neither
// gives nullopt.
std::optional<runtime::Monitor> GtkWebWindow::primary_monitor() const {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_)));
  if (monitor == nullptr) monitor = gdk_display_get_monitor(gtk_widget_get_display(GTK_WIDGET(window_)), 0);
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

std::vector<runtime::Monitor> GtkWebWindow::available_monitors() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<runtime::Monitor> monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) monitors.push_back(describe(gdk_display_get_monitor(display, i)));
  return monitors;
}

// The point arrives in device pixels and is divided by this window's scale, because GDK works in
// logical pixels: (3000, 400) at scale 2 asks about (1500, 200). The cast truncates toward zero.
std::optional<runtime::Monitor> GtkWebWindow::monitor_from_point(double x, double y) const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  double scale = scale_factor();
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(x / scale), static_cast<int>(y / scale));
  if (monitor == nullptr) return std::nullopt;
  return describe(monitor);
}

// Reads the pointer of the display's default seat in logical screen coordinates, scaled like the
// window geometry. Without a seat or pointer the answer is (0, 0).
runtime::Position GtkWebWindow::cursor_position() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  int x = 0, y = 0;
  if (GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr) {
    gdk_device_get_position(pointer, nullptr, &x, &y);
  }
  double scale = scale_factor();
  return {x * scale, y * scale};
}

// Unmaximizing is always allowed. Maximizing happens only when the config marks the window
// maximizable, so on a restored non-maximizable window the toggle does nothing.
void GtkWebWindow::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else if (config_.maximizable) {
    gtk_window_maximize(window_);
  }
}

// Asks GTK to close the window as the title bar's close button would, so delete-event handlers
// still run before any destroy.
void GtkWebWindow::close() { gtk_window_close(window_); }

}  // namespace framework::gtk
