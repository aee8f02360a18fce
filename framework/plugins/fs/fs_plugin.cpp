/*
 * Implements the file commands of the fs plugin. FsPlugin::invoke looks the command name up in
 * k_commands, wraps the app, the invocation and the own scope in an FsCall, and hands the
 * handler's result to answer. Each handler first validates its options, base folder and flags. It
 * then resolves its paths through scoped_path or scoped_path_argument and only after that calls
 * file_io; every failure travels back as a string. create and read_text_file_lines store open
 * objects in the app's resource table and return their id, which write, ftruncate and
 * read_text_file_lines_next later look up.
 */
#include "framework/plugins/fs/fs_plugin.h"

#include <charconv>
#include <limits>

#include "framework/base/percent_encoding.h"
#include "framework/plugins/common/arguments.h"
#include "framework/plugins/fs/file_io.h"
#include "framework/plugins/fs/fs_paths.h"

namespace framework::plugins {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<ipc::InvokeResponse, std::string>;

// The reply of commands that return nothing on success.
ipc::InvokeResponse null_response() { return ipc::InvokeResponse(json(nullptr)); }

// The `options` object of a command (nullptr when absent or null).
std::expected<const json*, std::string> read_options(const FsCall& call) {
  // A missing options argument yields nullptr and passes; only a present value that is not an
  // object fails.
  auto options = optional_argument(call.invoke, "options");
  if (!options) return std::unexpected(options.error());
  if (*options != nullptr && !(*options)->is_object()) {
    return std::unexpected(ipc::invalid_args_text(
        "options", call.invoke.command, "invalid type: " + ipc::describe_json_value(**options) + ", expected a map"));
  }
  return *options;
}

// Three outcomes: an error for a non-boolean value, nullopt when the member is absent, and the
// flag otherwise. write_file needs the nullopt case to tell an unset "truncate" from false.
std::expected<std::optional<bool>, std::string> option_flag(const FsCall& call, const json* options,
                                                            const std::string& key) {
  const json* value = optional_member(options, key);
  if (value == nullptr) return std::nullopt;
  auto flag = bool_value(call.invoke, key, *value);
  if (!flag) return std::unexpected(flag.error());
  return std::optional<bool>(*flag);
}

std::expected<std::optional<std::uint32_t>, std::string> option_mode(const FsCall& call, const json* options) {
  const json* value = optional_member(options, "mode");
  if (value == nullptr) return std::nullopt;
  // 07777 octal is 4095: the nine permission bits plus setuid, setgid and sticky. Larger values
  // fail here instead of reaching file_io.
  auto mode = integer_value(call.invoke, "mode", *value, 0, 07777, "file permission bits");
  if (!mode) return std::unexpected(mode.error());
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(*mode));
}

// The key defaults to "baseDir"; two_paths passes per-path keys such as "oldPathBaseDir".
std::expected<std::optional<system::BaseDirectory>, std::string> option_base(const FsCall& call, const json* options,
                                                                             const std::string& key = "baseDir") {
  return read_base_directory(call, key, optional_member(options, key));
}

// The common shape {path, options: {baseDir}}: the checked path.
std::expected<fs::path, std::string> path_with_base(const FsCall& call, const std::string& key = "path") {
  // Options and base are read before the path, so a bad option is reported even when the path
  // argument is also wrong.
  auto options = read_options(call);
  if (!options) return std::unexpected(options.error());
  auto base = option_base(call, *options);
  if (!base) return std::unexpected(base.error());
  return scoped_path_argument(call, key, *base);
}

// An absent or null "len" gives 0, so truncate and ftruncate without a length empty the file.
std::expected<std::uint64_t, std::string> optional_length(const FsCall& call) {
  auto value = optional_argument(call.invoke, "len");
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return 0;
  // The upper bound is the largest int64, so the cast to uint64 below never wraps a negative
  // value.
  auto length = integer_value(call.invoke, "len", **value, 0, std::numeric_limits<std::int64_t>::max(), "u64");
  if (!length) return std::unexpected(length.error());
  return static_cast<std::uint64_t>(*length);
}

// write_file and write_text_file: raw bytes with the `path` and `options` request headers, or a
// JSON body {path, data, options}.
struct WriteRequest {
  // The path as the caller sent it; it is not yet checked against the scopes.
  std::string path;
  // Any JSON value, null when not given; write_file checks that it is an object.
  json options;
  // Holds the bytes only for a JSON body; for a bytes body it stays empty.
  ipc::Bytes owned;
  // A view of either the invocation's bytes body or `owned`, depending on which form arrived.
  std::span<const std::uint8_t> data;
};

std::expected<WriteRequest, std::string> read_write_request(const FsCall& call) {
  WriteRequest request;
  const ipc::Invoke& invoke = call.invoke;
  // A bytes body carries its path and options in request headers. The path header must be strictly
  // percent-decoded, and an empty options header counts as absent.
  if (const auto* bytes = std::get_if<ipc::Bytes>(&invoke.body)) {
    auto path = invoke.headers.find("path");
    if (path == invoke.headers.end()) {
      return std::unexpected(ipc::invalid_args_text("path", invoke.command, "missing the request header path"));
    }
    auto decoded = percent_decode_strict(path->second);
    if (!decoded) {
      return std::unexpected(ipc::invalid_args_text("path", invoke.command, "the path header is not URI encoded"));
    }
    request.path = std::move(*decoded);
    auto options = invoke.headers.find("options");
    if (options != invoke.headers.end() && !options->second.empty()) {
      // Parsing with exceptions off yields a discarded value on malformed text, which the next
      // line turns into an invalid-args error.
      request.options = json::parse(options->second, nullptr, false);
      if (request.options.is_discarded()) {
        return std::unexpected(ipc::invalid_args_text("options", invoke.command, "the options header is not JSON"));
      }
    }
    // No copy is made: the view points into the invocation's body, which lives for the whole call.
    request.data = *bytes;
    return request;
  }
  auto path = ipc::read_string_argument(invoke, "path");
  if (!path) return std::unexpected(path.error());
  request.path = std::move(*path);
  auto data = ipc::argument(invoke, "data");
  if (!data) return std::unexpected(data.error());
  // A string is written as its own bytes; any other value must convert through bytes_value.
  if ((*data)->is_string()) {
    const auto& text = (*data)->get_ref<const std::string&>();
    request.owned.assign(text.begin(), text.end());
  } else {
    auto bytes = bytes_value(invoke, "data", **data);
    if (!bytes) return std::unexpected(bytes.error());
    request.owned = std::move(*bytes);
  }
  request.data = request.owned;
  auto options = optional_argument(invoke, "options");
  if (!options) return std::unexpected(options.error());
  // The options are stored unchecked here; write_file rejects anything that is neither null nor an
  // object.
  if (*options != nullptr) request.options = **options;
  return request;
}

Result write_file(FsCall& call) {
  auto request = read_write_request(call);
  if (!request) return std::unexpected(request.error());
  // For the JSON form the options have not been type-checked yet, so this is the first place a
  // non-object is caught.
  const json* options = request->options.is_object() ? &request->options : nullptr;
  if (!request->options.is_null() && options == nullptr) {
    return std::unexpected(ipc::invalid_args_text("options", call.invoke.command,
                                                  "invalid type: " + ipc::describe_json_value(request->options) +
                                                      ", expected a map"));
  }
  auto base = option_base(call, options);
  if (!base) return std::unexpected(base.error());
  // Starts from WriteMode's own defaults; each of the four flags below replaces its field only
  // when the caller sent it.
  file_io::WriteMode mode;
  for (auto [key, target] : {std::pair{"append", &mode.append}, std::pair{"create", &mode.create},
                             std::pair{"createNew", &mode.create_new}, std::pair{"truncate", &mode.truncate}}) {
    auto flag = option_flag(call, options, key);
    if (!flag) return std::unexpected(flag.error());
    if (*flag) *target = **flag;
  }
  // Appending keeps what is there unless the caller asks for truncation explicitly.
  auto explicit_truncate = option_flag(call, options, "truncate");
  // The second read cannot fail, because the loop has already validated "truncate". Example:
  // {append: true} gives truncate false, while {append: true, truncate: true} keeps truncate true.
  if (!explicit_truncate || !explicit_truncate->has_value()) mode.truncate = !mode.append;
  auto bits = option_mode(call, options);
  if (!bits) return std::unexpected(bits.error());
  mode.mode = *bits;
  // The path is checked after every option is valid, and its final link is followed, so writing
  // through a link needs the target to be in scope.
  auto path = scoped_path(call, request->path, *base);
  if (!path) return std::unexpected(path.error());
  auto written = file_io::write_file(*path, request->data, mode);
  if (!written) return std::unexpected(written.error());
  return null_response();
}

Result read_file(FsCall& call) {
  // Also serves read_text_file; both return the raw file bytes.
  auto path = path_with_base(call);
  if (!path) return std::unexpected(path.error());
  auto bytes = file_io::read_file(*path);
  if (!bytes) return std::unexpected(bytes.error());
  return ipc::InvokeResponse(std::move(*bytes));
}

Result exists(FsCall& call) {
  auto path = path_with_base(call);
  if (!path) return std::unexpected(path.error());
  auto found = file_io::exists(*path);
  if (!found) return std::unexpected(found.error());
  return ipc::InvokeResponse(json(*found));
}

Result mkdir(FsCall& call) {
  auto options = read_options(call);
  if (!options) return std::unexpected(options.error());
  auto base = option_base(call, *options);
  if (!base) return std::unexpected(base.error());
  auto recursive = option_flag(call, *options, "recursive");
  if (!recursive) return std::unexpected(recursive.error());
  auto bits = option_mode(call, *options);
  if (!bits) return std::unexpected(bits.error());
  auto path = scoped_path_argument(call, "path", *base);
  if (!path) return std::unexpected(path.error());
  // Recursive defaults to false. An absent mode stays nullopt and is passed on as is.
  auto made = file_io::make_directory(*path, recursive->value_or(false), *bits);
  if (!made) return std::unexpected(made.error());
  return null_response();
}

Result read_dir(FsCall& call) {
  auto path = path_with_base(call);
  if (!path) return std::unexpected(path.error());
  auto entries = file_io::read_directory(*path);
  if (!entries) return std::unexpected(entries.error());
  json list = json::array();
  for (const auto& entry : *entries) {
    // Entry names go through lossy_utf8, so a name that is not valid UTF-8 still fits in the JSON
    // reply.
    list.push_back(json{{"name", lossy_utf8(entry.name)},
                        {"isDirectory", entry.is_directory},
                        {"isFile", entry.is_file},
                        {"isSymlink", entry.is_symlink}});
  }
  return ipc::InvokeResponse(std::move(list));
}

Result remove(FsCall& call) {
  auto options = read_options(call);
  if (!options) return std::unexpected(options.error());
  auto base = option_base(call, *options);
  if (!base) return std::unexpected(base.error());
  auto recursive = option_flag(call, *options, "recursive");
  if (!recursive) return std::unexpected(recursive.error());
  // A link is removed itself, never what it leads to.
  auto path = scoped_path_argument(call, "path", *base, scope::FinalLink::keep);
  if (!path) return std::unexpected(path.error());
  auto removed = file_io::remove(*path, recursive->value_or(false));
  if (!removed) return std::unexpected(removed.error());
  return null_response();
}

// rename and copy_file: two paths, each with its own base folder option.
std::expected<std::pair<fs::path, fs::path>, std::string> two_paths(const FsCall& call, const char* from_key,
                                                                    const char* to_key, scope::FinalLink final_link) {
  auto options = read_options(call);
  if (!options) return std::unexpected(options.error());
  // Each path has its own base option, named after its key, e.g. "fromPath" reads
  // "fromPathBaseDir". Both paths are checked with the same link rule.
  auto from_base = option_base(call, *options, std::string(from_key) + "BaseDir");
  if (!from_base) return std::unexpected(from_base.error());
  auto to_base = option_base(call, *options, std::string(to_key) + "BaseDir");
  if (!to_base) return std::unexpected(to_base.error());
  auto from = scoped_path_argument(call, from_key, *from_base, final_link);
  if (!from) return std::unexpected(from.error());
  auto to = scoped_path_argument(call, to_key, *to_base, final_link);
  if (!to) return std::unexpected(to.error());
  return std::pair{*from, *to};
}

Result rename(FsCall& call) {
  // Renaming moves a link itself (or replaces one at the new path), not what it leads to.
  auto paths = two_paths(call, "oldPath", "newPath", scope::FinalLink::keep);
  if (!paths) return std::unexpected(paths.error());
  auto renamed = file_io::rename(paths->first, paths->second);
  if (!renamed) return std::unexpected(renamed.error());
  return null_response();
}

Result copy_file(FsCall& call) {
  // Copying follows links, so the scopes must admit the file a link leads to, not only the link
  // itself.
  auto paths = two_paths(call, "fromPath", "toPath", scope::FinalLink::follow);
  if (!paths) return std::unexpected(paths.error());
  auto copied = file_io::copy_file(paths->first, paths->second);
  if (!copied) return std::unexpected(copied.error());
  return null_response();
}

Result truncate(FsCall& call) {
  auto path = path_with_base(call);
  if (!path) return std::unexpected(path.error());
  auto length = optional_length(call);
  if (!length) return std::unexpected(length.error());
  auto done = file_io::truncate(*path, *length);
  if (!done) return std::unexpected(done.error());
  return null_response();
}

Result create(FsCall& call) {
  auto path = path_with_base(call);
  if (!path) return std::unexpected(path.error());
  auto file = file_io::create_file(*path);
  if (!file) return std::unexpected(file.error());
  // The open file is moved into a shared pointer owned by the resource table. The returned id is
  // what write and ftruncate take later.
  auto rid = call.app.resources().add(std::shared_ptr<file_io::OpenFile>(std::move(*file)));
  return ipc::InvokeResponse(json(rid));
}

// The resource id of `write` and `ftruncate`: a JSON argument, or the `rid` request header of a
// bytes body.
std::expected<std::uint32_t, std::string> read_rid(const FsCall& call) {
  if (std::holds_alternative<ipc::Bytes>(call.invoke.body)) {
    auto header = call.invoke.headers.find("rid");
    if (header == call.invoke.headers.end() || header->second.empty()) {
      return std::unexpected(ipc::invalid_args_text("rid", call.invoke.command, "missing the request header rid"));
    }
    // Decimal digits only, and a value that fits: one past the largest id must not wrap round to
    // name another resource.
    const std::string& text = header->second;
    std::uint32_t rid = 0;
    // from_chars accepts plain decimal digits only, with no sign or spaces. Example: "4294967296"
    // is out of range, and "12a" stops at 'a', so end differs from the text's end and it is "not a
    // number".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), rid);
    if (error == std::errc::result_out_of_range) {
      return std::unexpected(ipc::invalid_args_text("rid", call.invoke.command, "the rid header is out of range"));
    }
    if (error != std::errc() || end != text.data() + text.size()) {
      return std::unexpected(ipc::invalid_args_text("rid", call.invoke.command, "the rid header is not a number"));
    }
    return rid;
  }
  // A JSON body carries the id as an ordinary argument.
  return read_u32_argument(call.invoke, "rid");
}

std::expected<std::shared_ptr<file_io::OpenFile>, std::string> open_file(const FsCall& call) {
  auto rid = read_rid(call);
  if (!rid) return std::unexpected(rid.error());
  // A falsy result, for an id that yields no open file, is reported with the id as invalid.
  auto file = call.app.resources().get<file_io::OpenFile>(*rid);
  if (!file) return std::unexpected("resource id " + std::to_string(*rid) + " is invalid");
  return file;
}

Result write(FsCall& call) {
  auto file = open_file(call);
  if (!file) return std::unexpected(file.error());
  ipc::Bytes owned;
  std::span<const std::uint8_t> data;
  // A bytes body is written as is. A JSON body must carry "data", which is converted into `owned`,
  // and the span then views it.
  if (const auto* bytes = std::get_if<ipc::Bytes>(&call.invoke.body)) {
    data = *bytes;
  } else {
    auto value = ipc::argument(call.invoke, "data");
    if (!value) return std::unexpected(value.error());
    auto read = bytes_value(call.invoke, "data", **value);
    if (!read) return std::unexpected(read.error());
    owned = std::move(*read);
    data = owned;
  }
  auto written = (*file)->write_all(data);
  if (!written) return std::unexpected(written.error());
  // The reply is the full length of `data`, sent only after write_all has succeeded.
  return ipc::InvokeResponse(json(data.size()));
}

Result ftruncate(FsCall& call) {
  auto file = open_file(call);
  if (!file) return std::unexpected(file.error());
  auto length = optional_length(call);
  if (!length) return std::unexpected(length.error());
  auto done = (*file)->truncate(*length);
  if (!done) return std::unexpected(done.error());
  return null_response();
}

Result read_text_file_lines(FsCall& call) {
  auto path = path_with_base(call);
  if (!path) return std::unexpected(path.error());
  auto reader = file_io::LineReader::open(*path);
  if (!reader) return std::unexpected(reader.error());
  // The reader stays in the resource table until read_text_file_lines_next reaches the end of the
  // file.
  auto rid = call.app.resources().add(std::shared_ptr<file_io::LineReader>(std::move(*reader)));
  return ipc::InvokeResponse(json(rid));
}

// The next line's bytes; null once the file has ended (the reader is closed then).
Result read_text_file_lines_next(FsCall& call) {
  auto rid = read_u32_argument(call.invoke, "rid");
  if (!rid) return std::unexpected(rid.error());
  auto reader = call.app.resources().get<file_io::LineReader>(*rid);
  if (!reader) return std::unexpected("resource id " + std::to_string(*rid) + " is invalid");
  // A failure is returned as an error but leaves the reader registered under its id.
  auto line = reader->next();
  if (!line) return std::unexpected(line.error());
  if (!*line) {
    // Removing the reader at the end means a later call with the same id fails as invalid.
    call.app.resources().take<file_io::LineReader>(*rid);
    return null_response();
  }
  return ipc::InvokeResponse(std::move(**line));
}

using Handler = Result (*)(FsCall&);

// One entry per supported name; read_text_file and write_text_file share the handlers of read_file
// and write_file.
struct Command {
  std::string_view name;
  Handler handler;
};

// The commands that nothing grants (open, read, seek, stat, lstat, fstat, size, watch,
// unwatch) are left out: the dispatcher answers "Command <name> not found".
constexpr Command k_commands[] = {
    {"copy_file", copy_file},
    {"create", create},
    {"exists", exists},
    {"ftruncate", ftruncate},
    {"mkdir", mkdir},
    {"read_dir", read_dir},
    {"read_file", read_file},
    {"read_text_file", read_file},
    {"read_text_file_lines", read_text_file_lines},
    {"read_text_file_lines_next", read_text_file_lines_next},
    {"remove", remove},
    {"rename", rename},
    {"truncate", truncate},
    {"write", write},
    {"write_file", write_file},
    {"write_text_file", write_file},
};

// Holds the own scope as a shared pointer, so each call can pass it by reference through FsCall.
class FsPlugin final : public runtime::Plugin {
 public:
  explicit FsPlugin(std::shared_ptr<FsOwnScope> own_scope) : own_scope_(std::move(own_scope)) {}

  std::string_view name() const override { return "fs"; }

  // A linear search over the table. Returning false leaves an unknown name to the dispatcher.
  // Returning true means the command was answered, with its result or its error.
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override {
    for (const auto& command : k_commands) {
      if (command.name == invoke.command) {
        FsCall call{app, invoke, *own_scope_};
        answer(invoke, command.handler(call));
        return true;
      }
    }
    return false;
  }

 private:
  std::shared_ptr<FsOwnScope> own_scope_;
};

}  // namespace

std::unique_ptr<runtime::Plugin> make_fs_plugin(std::shared_ptr<FsOwnScope> own_scope) {
  return std::make_unique<FsPlugin>(std::move(own_scope));
}

// Uses the shared standard own scope, the same one other capabilities can hold.
std::unique_ptr<runtime::Plugin> make_fs_plugin() { return make_fs_plugin(shared_fs_own_scope()); }

}  // namespace framework::plugins
