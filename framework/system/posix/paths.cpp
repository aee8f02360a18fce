/*
 * Converts between base-directory numbers, "$NAME" variables and BaseDirectory values through one
 * table, and resolves each directory to a path from environment variables and /proc. Resolution is
 * built from small helpers that return Resolved. absolute_env reads one variable, home and xdg
 * supply the fallbacks, and below appends a subfolder or passes an earlier error on unchanged, so
 * the first missing variable's text reaches the caller. App folders put the resolver's identifier
 * below a user folder.
 */
#include "framework/system/paths.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

namespace framework::system {
namespace {

namespace fs = std::filesystem;

struct DirectoryName {
  BaseDirectory directory;
  std::string_view variable;
};

// Entries follow the enum's order, so entry k-1 holds the directory numbered k.
// base_directory_variable indexes by this, and the size 23 bounds the valid numbers.
constexpr std::array<DirectoryName, 23> k_directories{{
    {BaseDirectory::Audio, "$AUDIO"},         {BaseDirectory::Cache, "$CACHE"},
    {BaseDirectory::Config, "$CONFIG"},       {BaseDirectory::Data, "$DATA"},
    {BaseDirectory::LocalData, "$LOCALDATA"}, {BaseDirectory::Document, "$DOCUMENT"},
    {BaseDirectory::Download, "$DOWNLOAD"},   {BaseDirectory::Picture, "$PICTURE"},
    {BaseDirectory::Public, "$PUBLIC"},       {BaseDirectory::Video, "$VIDEO"},
    {BaseDirectory::Resource, "$RESOURCE"},   {BaseDirectory::Temp, "$TEMP"},
    {BaseDirectory::AppConfig, "$APPCONFIG"}, {BaseDirectory::AppData, "$APPDATA"},
    {BaseDirectory::AppLocalData, "$APPLOCALDATA"}, {BaseDirectory::AppCache, "$APPCACHE"},
    {BaseDirectory::AppLog, "$APPLOG"},       {BaseDirectory::Desktop, "$DESKTOP"},
    {BaseDirectory::Executable, "$EXE"},      {BaseDirectory::Font, "$FONT"},
    {BaseDirectory::Home, "$HOME"},           {BaseDirectory::Runtime, "$RUNTIME"},
    {BaseDirectory::Template, "$TEMPLATE"},
}};

using Resolved = std::expected<fs::path, std::string>;

// XDG: a variable counts only when it holds an absolute path.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // A relative value such as "cache" counts as unset, so the caller falls back as if the variable
  // were absent.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

// The folder `sub` below a resolved folder, or the same error (g++ 12's std::expected has no
// monadic operations).
Resolved below(Resolved base, const std::filesystem::path& sub) {
  if (!base) return base;
  return *base / sub;
}

Resolved home() {
  if (auto path = absolute_env("HOME")) return *path;
  return std::unexpected("the home folder is not known (HOME is not set)");
}

Resolved xdg(const char* variable, std::string_view below_home) {
  // With XDG_CACHE_HOME unset and HOME=/home/u, xdg("XDG_CACHE_HOME", ".cache") gives
  // /home/u/.cache; with neither set it gives home's error text.
  if (auto path = absolute_env(variable)) return *path;
  return below(home(), below_home);
}

Resolved executable_folder() {
  std::error_code error;
  // The link target of /proc/self/exe is the running binary; its parent folder answers both
  // Resource and Executable.
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("the executable's path is not known");
  return exe.parent_path();
}

Resolved app_folder(const Resolved& base, const std::string& identifier) {
  return below(base, identifier);
}

}  // namespace

std::optional<BaseDirectory> base_directory_from_number(long long number) {
  // Rejects 0, negative numbers and numbers past the table before the cast, so the result is a
  // named enumerator.
  if (number < 1 || number > static_cast<long long>(k_directories.size())) return std::nullopt;
  return static_cast<BaseDirectory>(number);
}

std::string_view base_directory_variable(BaseDirectory directory) {
  // Precondition: `directory` is a named enumerator; any other value indexes outside the table.
  return k_directories[static_cast<std::size_t>(directory) - 1].variable;
}

std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable) {
  for (const auto& entry : k_directories) {
    // The comparison is exact and case-sensitive, so "$home" finds nothing.
    if (entry.variable == variable) return entry.directory;
  }
  return std::nullopt;
}

std::expected<fs::path, std::string> PathResolver::resolve(BaseDirectory directory) const {
  switch (directory) {
    case BaseDirectory::Audio: return below(home(), "Music");
    case BaseDirectory::Cache: return xdg("XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config: return xdg("XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData: return xdg("XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document: return below(home(), "Documents");
    case BaseDirectory::Download: return below(home(), "Downloads");
    case BaseDirectory::Picture: return below(home(), "Pictures");
    case BaseDirectory::Public: return below(home(), "Public");
    case BaseDirectory::Video: return below(home(), "Videos");
    case BaseDirectory::Resource:
    case BaseDirectory::Executable: return executable_folder();
    // Temp cannot fail: a missing or relative TMPDIR gives /tmp.
    case BaseDirectory::Temp: return absolute_env("TMPDIR").value_or(fs::path("/tmp"));
    case BaseDirectory::AppConfig: return app_folder(xdg("XDG_CONFIG_HOME", ".config"), identifier_);
    case BaseDirectory::AppData:
    case BaseDirectory::AppLocalData: return app_folder(xdg("XDG_DATA_HOME", ".local/share"), identifier_);
    case BaseDirectory::AppCache: return app_folder(xdg("XDG_CACHE_HOME", ".cache"), identifier_);
    case BaseDirectory::AppLog:
      // With XDG_DATA_HOME unset, HOME=/home/u and identifier app.id, this gives
      // /home/u/.local/share/app.id/logs.
      return below(app_folder(xdg("XDG_DATA_HOME", ".local/share"), identifier_), "logs");
    case BaseDirectory::Desktop: return below(home(), "Desktop");
    case BaseDirectory::Font: return below(xdg("XDG_DATA_HOME", ".local/share"), "fonts");
    case BaseDirectory::Home: return home();
    case BaseDirectory::Runtime:
      if (auto path = absolute_env("XDG_RUNTIME_DIR")) return *path;
      return std::unexpected("the runtime folder is not known (XDG_RUNTIME_DIR is not set)");
    case BaseDirectory::Template: return below(home(), "Templates");
  }
  // Reached only for values outside the named enumerators, because each named case returns inside
  // the switch.
  return std::unexpected("unknown base directory");
}

}  // namespace framework::system
