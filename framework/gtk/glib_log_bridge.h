// Routes the records of GLib, GTK and WebKit's UI-process libraries into the framework's logging
// facade (which passes them on once a logger is installed), keeping GLib's own console output.
#pragma once

namespace framework::gtk {

// Installs the bridge once; later calls do nothing. Call before the toolkit is initialised.
void install_glib_log_bridge();

}  // namespace framework::gtk
