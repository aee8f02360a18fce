/*
 * Hands a URI either to a named program, started asynchronously and looked up on PATH, or to the
 * desktop's default handler through GIO. Reveal opens a path's folder the same way: the path
 * itself if it is a directory, otherwise its parent. Failures come back as the GError's message,
 * and the error is freed.
 */
#include "framework/gtk/gio_shell.h"

#include <gio/gio.h>

#include <memory>

namespace framework::gtk {
namespace {

// Null yields a fixed text, so every failure returned by open carries a reason.
std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

std::expected<void, std::string> GioShell::open(const std::string& uri, const std::optional<std::string>& with) {
  GError* error = nullptr;
  if (with) {
    // The named program gets the address as its one argument; nothing goes through a shell.
    const char* argv[] = {with->c_str(), uri.c_str(), nullptr};
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                       &error)) {
      return std::unexpected(take_error(error));
    }
    return {};
  }
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::unexpected(take_error(error));
  return {};
}

std::expected<void, std::string> GioShell::reveal(const std::filesystem::path& path) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> folder(
      g_file_new_for_path((std::filesystem::is_directory(path) ? path : path.parent_path()).c_str()), g_object_unref);
  std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(folder.get()), g_free);
  return open(uri.get(), std::nullopt);
}

}  // namespace framework::gtk
