// Base directories of the user and of the application, resolved by the platform's rules (on
// Linux the XDG base directories; the application folders join the identifier). Safe for
// concurrent use: every call reads the environment afresh.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace framework::system {

// Numbered as the page sends them (`AppLocalData` is 15).
enum class BaseDirectory : int {
  Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video,
  Resource, Temp, AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable,
  Font, Home, Runtime, Template,
};

std::optional<BaseDirectory> base_directory_from_number(long long number);

// The scope variable that names the folder: "$APPLOCALDATA", "$HOME", "$EXE", ...
std::string_view base_directory_variable(BaseDirectory directory);
std::optional<BaseDirectory> base_directory_from_variable(std::string_view variable);

class PathResolver {
 public:
  explicit PathResolver(std::string identifier) : identifier_(std::move(identifier)) {}

  // The folder's absolute path, or an error text when the platform cannot name it (for
  // example no HOME and no XDG variable to derive it from).
  std::expected<std::filesystem::path, std::string> resolve(BaseDirectory directory) const;

  const std::string& identifier() const { return identifier_; }

 private:
  std::string identifier_;
};

}  // namespace framework::system
