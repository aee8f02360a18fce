/*
 * Installs a GLib structured-log writer that copies each record's domain and message into the
 * framework log at a mapped level. It then passes the record on unchanged to GLib's default
 * writer.
 */
#include "framework/gtk/glib_log_bridge.h"

#include <glib.h>

#include <cstring>
#include <string>

#include "framework/base/log.h"

namespace framework::gtk {
namespace {

// Checked from most to least severe, so flags with several bits set map to the most severe one.
log::Level facade_level(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return log::Level::Error;
  if (flags & G_LOG_LEVEL_WARNING) return log::Level::Warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return log::Level::Info;
  return log::Level::Debug;
}

GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer data) {
  const char* domain = nullptr;
  std::string message;
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
      domain = static_cast<const char*>(fields[i].value);
    } else if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
      const char* text = static_cast<const char*>(fields[i].value);
      // A negative field length means the value is NUL-terminated text.
      message = fields[i].length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(fields[i].length));
    }
  }
  log::log(facade_level(flags), domain != nullptr ? domain : "glib", message);
  return g_log_writer_default(flags, fields, count, data);
}

}  // namespace

void install_glib_log_bridge() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_log_set_writer_func(write_record, nullptr, nullptr);
}

}  // namespace framework::gtk
