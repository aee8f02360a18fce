/*
 * Answers path commands with pure text operations on "/" separated paths. Only resolve_directory,
 * which asks the app's paths for a base folder, and resolve, which may read the working folder,
 * touch the system. Every command reads its arguments from the invoke first and rejects the call
 * with the first argument error. Most results pass through normalize_path, which never yields an
 * empty string: "." stands for "here".
 */
#include "framework/plugins/path/path_plugin.h"

#include <unistd.h>

#include <vector>

#include "framework/plugins/common/command_table.h"
#include "framework/system/error_text.h"
#include "framework/system/paths.h"

namespace framework::plugins {
namespace {

// Keeps the empty pieces: "/a//b/" gives "", "a", "", "b", "". The loop runs while start equals
// the size as well, so that a trailing separator yields a last empty piece.
std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Lexical clean-up: repeated separators, "." and ".." (which cannot climb above the root).
std::string normalize_path(std::string_view path) {
  // Worked example: "a/./b/../c/" keeps a and c and ends in "/", so it gives "a/c/". "/../x" gives
  // "/x", because ".." is dropped at the root.
  if (path.empty()) return ".";
  bool absolute = path.front() == '/';
  bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto part : split_components(path)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels the last real component. It is kept only in a relative path with nothing to
      // cancel, so "../../a" stays as it is.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Both "/" and "./" end up here or at the root: "/" gives "/" and "./" gives ".". The trailing
  // separator is added only after a real component, so "/" never becomes "//".
  if (out.empty()) return ".";
  if (trailing && !kept.empty()) out += '/';
  return out;
}

// Empty parts are skipped. A part with a leading "/" does not restart the path: {"a", "/b"}
// becomes "a//b" and then "a/b".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

// The loop stops at one character, so "/" survives while "a//" becomes "a".
std::string strip_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// Example: "/a/b/" trims to "/a/b" and gives "/a". "a//b" cuts to "a/" and is trimmed to "a". A
// path with no "/" gives ".".
std::string dirname_of(std::string_view path) {
  if (path.empty()) return ".";
  std::string trimmed = strip_trailing_separators(path);
  auto slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return strip_trailing_separators(std::string_view(trimmed).substr(0, slash));
}

// Example: "a/b/" gives "b". Both "/" and "" give the empty string.
std::string basename_of(std::string_view path) {
  std::string trimmed = strip_trailing_separators(path);
  if (trimmed == "/") return "";
  auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Each array element goes through string_value, so the first element that is not text rejects the
// whole call.
std::expected<std::vector<std::string>, std::string> read_paths(const ipc::Invoke& invoke) {
  auto value = ipc::argument(invoke, "paths");
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_array()) {
    return std::unexpected(ipc::invalid_args_text(
        "paths", invoke.command, "invalid type: " + ipc::describe_json_value(**value) + ", expected a sequence"));
  }
  std::vector<std::string> paths;
  for (const auto& element : **value) {
    auto text = string_value(invoke, "paths", element);
    if (!text) return std::unexpected(text.error());
    paths.push_back(std::move(*text));
  }
  return paths;
}

CommandResult resolve_directory(runtime::AppHandle& app, ipc::Invoke& invoke) {
  auto value = ipc::argument(invoke, "directory");
  if (!value) return std::unexpected(value.error());
  // The number is range-checked first. A number within range that base_directory_from_number does
  // not know gets its own "invalid value" text.
  auto number = integer_value(invoke, "directory", **value, 0, 1 << 16, "a base directory number");
  if (!number) return std::unexpected(number.error());
  auto directory = system::base_directory_from_number(*number);
  if (!directory) {
    return std::unexpected(ipc::invalid_args_text(
        "directory", invoke.command,
        "invalid value: " + ipc::describe_json_value(**value) + ", expected a base directory number"));
  }
  auto folder = app.paths().resolve(*directory);
  if (!folder) return std::unexpected(folder.error());
  auto below = read_optional_string(invoke, "path");
  if (!below) return std::unexpected(below.error());
  std::string result = folder->string();
  // An empty or missing `path` answers the bare folder text. Any other `path` goes through
  // join_paths, so it lands below the folder even if it starts with "/".
  if (*below && !(*below)->empty()) result = join_paths({result, **below});
  return json_response(result);
}

CommandResult resolve(runtime::AppHandle&, ipc::Invoke& invoke) {
  auto paths = read_paths(invoke);
  if (!paths) return std::unexpected(paths.error());
  // From the last path back to the first absolute one; a relative result starts at the
  // working folder.
  std::vector<std::string> used;
  bool absolute = false;
  for (auto it = paths->rbegin(); it != paths->rend() && !absolute; ++it) {
    if (it->empty()) continue;
    used.insert(used.begin(), *it);
    absolute = it->front() == '/';
  }
  if (!absolute) {
    // getcwd fails, for instance, when the working folder's path does not fit in 4096 bytes; the
    // call is then rejected with the system's error text.
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return std::unexpected(system::last_os_error_text());
    used.insert(used.begin(), std::string(buffer.data()));
  }
  // Example: ["/a", "b", "../c/"] uses all three parts and gives "/a/c". The trailing separator is
  // stripped from the result, but "/" stays "/".
  return json_response(strip_trailing_separators(join_paths(used)));
}

CommandResult normalize(runtime::AppHandle&, ipc::Invoke& invoke) {
  auto path = ipc::read_string_argument(invoke, "path");
  if (!path) return std::unexpected(path.error());
  return json_response(normalize_path(*path));
}

CommandResult join(runtime::AppHandle&, ipc::Invoke& invoke) {
  auto paths = read_paths(invoke);
  if (!paths) return std::unexpected(paths.error());
  return json_response(join_paths(*paths));
}

CommandResult dirname(runtime::AppHandle&, ipc::Invoke& invoke) {
  auto path = ipc::read_string_argument(invoke, "path");
  if (!path) return std::unexpected(path.error());
  return json_response(dirname_of(*path));
}

CommandResult extname(runtime::AppHandle&, ipc::Invoke& invoke) {
  auto path = ipc::read_string_argument(invoke, "path");
  if (!path) return std::unexpected(path.error());
  // Example: "x/archive.tar.gz" gives "gz". ".bashrc" gives "", and so does "a.", since the text
  // after its dot is empty.
  std::string name = basename_of(*path);
  // A leading dot names a hidden file, not an extension.
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return json_response("");
  return json_response(name.substr(dot + 1));
}

CommandResult basename(runtime::AppHandle&, ipc::Invoke& invoke) {
  auto path = ipc::read_string_argument(invoke, "path");
  if (!path) return std::unexpected(path.error());
  auto ext = read_optional_string(invoke, "ext");
  if (!ext) return std::unexpected(ext.error());
  std::string name = basename_of(*path);
  // The suffix is cut only when the name is longer than it: "x.js" with ".js" gives "x", but ".js"
  // with ".js" stays ".js".
  if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext)) {
    name.resize(name.size() - (*ext)->size());
  }
  return json_response(name);
}

CommandResult is_absolute(runtime::AppHandle&, ipc::Invoke& invoke) {
  auto path = ipc::read_string_argument(invoke, "path");
  if (!path) return std::unexpected(path.error());
  // Only a leading "/" counts; an empty path is relative.
  return json_response(!path->empty() && path->front() == '/');
}

constexpr CommandEntry k_commands[] = {
    {"resolve_directory", resolve_directory}, {"resolve", resolve}, {"normalize", normalize},
    {"join", join},         {"dirname", dirname},     {"extname", extname},
    {"basename", basename}, {"is_absolute", is_absolute},
};

class PathPlugin final : public runtime::Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override { return dispatch(k_commands, app, invoke); }
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace framework::plugins
