// The forms of one scope entry of the file, HTTP and opener capabilities, as JSON Schema (draft-07)
// values built member by member; no schema text is parsed.
#include <string>
#include <string_view>

#include "context/acl/permission_catalogue_parts.h"

namespace context::catalogue {
namespace {

using framework::json;

// Written as the `$schema` member of each entry schema.
constexpr std::string_view k_meta_schema = "http://json-schema.org/draft-07/schema#";

// Appended after the first paragraph of every path description, for both the file and the opener
// schemas.
constexpr std::string_view k_variables_line =
    "The pattern can start with a variable that resolves to a system base directory. The variables are: `$AUDIO`, "
    "`$CACHE`, `$CONFIG`, `$DATA`, `$LOCALDATA`, `$DESKTOP`, `$DOCUMENT`, `$DOWNLOAD`, `$EXE`, `$FONT`, `$HOME`, "
    "`$PICTURE`, `$PUBLIC`, `$RUNTIME`, `$TEMPLATE`, `$VIDEO`, `$RESOURCE`, `$APP`, `$LOG`, `$TEMP`, `$APPCONFIG`, "
    "`$APPDATA`, `$APPLOCALDATA`, `$APPCACHE`, `$APPLOG`.";

// Joins the given paragraph and the variables line with one blank line between them.
std::string with_variables(std::string_view first_paragraph) {
  return std::string(first_paragraph) + "\n\n" + std::string(k_variables_line);
}

constexpr std::string_view k_fetch_url_description =
    "A URL that the page may reach through the commands of the HTTP capability.\n"
    "\n"
    "Wildcards follow the URL Pattern standard: https://urlpattern.spec.whatwg.org/\n"
    "\n"
    "Examples:\n"
    "\n"
    "- \"https://*\": every https origin on port 443\n"
    "\n"
    "- \"https://*:*\": every https origin on any port\n"
    "\n"
    "- \"https://*.example.com/news\": the path /news on every subdomain of example.com\n"
    "\n"
    "- \"https://example.com/files/*\": every path below /files/ on example.com";

constexpr std::string_view k_open_url_description =
    "A URL that the page may open with another program through the opener capability.\n"
    "\n"
    "Wildcards follow the UNIX file-name pattern rules (glob).\n"
    "\n"
    "Examples:\n"
    "\n"
    "- \"https://*\": every https origin\n"
    "\n"
    "- \"https://*.example.com/news\": the path /news on every subdomain of example.com\n"
    "\n"
    "- \"https://example.com/files/*\": every path below /files/ on example.com";

// A string-typed schema with the given description.
json text_schema(std::string_view description) { return json{{"type", "string"}, {"description", description}}; }

// An object with one required text member; `extra` holds further optional members.
json object_schema(std::string_view member, json member_schema, json extra = json::object()) {
  // `extra` is taken first and `member` assigned afterwards, so `member` wins if `extra` already
  // had that key. Only `member` is listed as required.
  json properties = std::move(extra);
  properties[std::string(member)] = std::move(member_schema);
  return json{{"type", "object"}, {"required", json::array({member})}, {"properties", std::move(properties)}};
}

// An entry is valid if it matches either of the two forms.
json entry_schema(std::string_view title, std::string_view description, json first, json second) {
  return json{{"$schema", k_meta_schema},
              {"title", title},
              {"description", description},
              {"anyOf", json::array({std::move(first), std::move(second)})}};
}

// The lone `$ref` is wrapped in `allOf` so that a description can sit beside the reference.
json application_reference(std::string_view description) {
  return json{{"allOf", json::array({json{{"$ref", "#/definitions/Application"}}})}, {"description", description}};
}

// An application may be null, a boolean or a string; each choice carries its own description.
json application_definition() {
  const auto choice = [](std::string_view type, std::string_view description) {
    return json{{"type", type}, {"description", description}};
  };
  return json{{"description", "Opener scope application."},
              {"anyOf", json::array({choice("null", "Open in default application."),
                                     choice("boolean", "If true, allow open with any application."),
                                     choice("string", "Allow specific application to open with.")})}};
}

}  // namespace

// A file entry is either a bare path string or an object with a required `path`.
json fs_scope_schema() {
  return entry_schema(
      "FsScopeEntry", "FS scope entry.",
      text_schema(
          with_variables("A path that can be accessed by the webview when using the fs APIs. FS scope path pattern.")),
      object_schema("path",
                    text_schema(with_variables("A path that can be accessed by the webview when using the fs APIs."))));
}

// Both forms use the same URL description.
json http_scope_schema() {
  return entry_schema("HttpScopeEntry", "HTTP scope entry.", text_schema(k_fetch_url_description),
                      object_schema("url", text_schema(k_fetch_url_description)));
}

// Unlike the other two schemas, there is no bare-string form: both forms are objects, with an
// optional `app`.
json opener_scope_schema() {
  json schema = entry_schema(
      "OpenerScopeEntry", "Opener scope entry.",
      object_schema(
          "url", text_schema(k_open_url_description),
          json{{"app", application_reference("An application to open this url with, for example: firefox.")}}),
      object_schema(
          "path", text_schema(with_variables("A path that can be opened by the webview when using the Opener APIs.")),
          json{{"app", application_reference("An application to open this path with, for example: xdg-open.")}}));
  // Added to the finished root, because the `$ref` in `app` points to "#/definitions/Application";
  // only this schema has that definition.
  schema["definitions"] = json{{"Application", application_definition()}};
  return schema;
}

}  // namespace context::catalogue
