/*
 * Runs the application on GTK and WebKitGTK. run() initialises GTK and each plugin, builds one web
 * context with its data manager, web-process extension and the app and ipc schemes, queues
 * on_ready for the first loop turn and enters gtk_main. on_ready opens the configured windows with
 * their page scripts. App-scheme requests go to the serving layer. Commands come over the ipc
 * scheme or as extension user messages; each is checked before the dispatcher answers it. The loop
 * ends when the last labelled window is destroyed.
 */
#include "framework/gtk/gtk_app.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/base/ascii.h"
#include "framework/base/log.h"
#include "framework/gtk/glib_log_bridge.h"
#include "framework/gtk/page_channel.h"
#include "framework/gtk/page_channel_protocol.h"
#include "framework/ipc/answer_text.h"
#include "framework/ipc/bridge_script.h"
#include "framework/ipc/invoke_key_check.h"
#include "framework/ipc/page_message.h"
#include "framework/plugins/core_plugins.h"
#include "framework/serving/page_serving.h"
#include "framework/runtime/invoke_key.h"
#include "framework/system/process.h"
#include "framework/system/process_image.h"

namespace framework::gtk {
namespace {

constexpr char k_log_target[] = "framework::runtime";

// Wraps the owned body in a memory stream of known length and copies each header into the response
// headers. A Content-Type header, matched case-insensitively, also sets the response's content
// type. The local references to response, stream and bytes are released once the request is
// finished.
void finish_with(WebKitURISchemeRequest* request, int status, std::vector<std::pair<std::string, std::string>> headers,
                 std::vector<std::uint8_t> body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) {
    if (ascii::lowered(name) == "content-type") webkit_uri_scheme_response_set_content_type(response, value.c_str());
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Reads 64 KiB chunks until a read returns zero or less, appending each chunk; a null stream gives
// an empty body.
std::vector<std::uint8_t> read_stream(GInputStream* stream) {
  std::vector<std::uint8_t> data;
  if (stream == nullptr) return data;
  std::uint8_t buffer[65536];
  while (true) {
    gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    data.insert(data.end(), buffer, buffer + got);
  }
  return data;
}

// Flushes stderr first because _Exit ends the process at once with status 101, running no
// destructors or exit handlers and possibly leaving streams unflushed.
[[noreturn]] void fatal_setup(const std::string& error) {
  std::fprintf(stderr, "Failed to setup app: %s\n", error.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

// dispatcher_ is declared before invoke_key_, so it is built while the invoke_key parameter is
// still unmoved. paths_ reads context_ after the move, which works because context_ is declared
// first. Dialogs take the first window as their parent, or none once no window is left.
GtkApp::GtkApp(runtime::ApplicationParts parts, context::AppContext context, std::string invoke_key)
    : context_(std::move(context)),
      paths_(context_.config.identifier),
      setup_(std::move(parts.setup)),
      dispatcher_(*this, plugins_, std::move(parts.invoke_handler), invoke_key,
                  ipc::OriginPolicy{*context::Url::parse(std::string(k_app_scheme) + "://localhost")}),
      invoke_key_(std::move(invoke_key)),
      dialogs_([this]() -> GtkWindow* { return windows_.empty() ? nullptr : windows_.front()->gtk_window(); }) {
  // Core plugins go in first, so run() initialises them and on_ready collects their page scripts
  // before the application's own.
  for (auto& plugin : plugins::make_core_plugins()) plugins_.add(std::move(plugin));
  for (auto& plugin : parts.plugins) plugins_.add(std::move(plugin));
}

GtkApp::~GtkApp() {
  // Windows are released before the web context they were created with.
  windows_.clear();
  if (web_context_ != nullptr) g_object_unref(web_context_);
}

std::string GtkApp::app_origin() const { return std::string(k_app_scheme) + "://localhost"; }

std::string GtkApp::page_url(const context::WindowConfig& window) const {
  // The app-relative page "index.html" is the origin's root itself; any other path is joined.
  std::string base = app_origin() + "/";
  if (window.url.empty() || window.url == "index.html") return base;
  std::string path = window.url;
  while (path.starts_with('/')) path.erase(0, 1);
  return base + path;
}

std::expected<void, std::string> GtkApp::run() {
  // Installed before gtk_init_check, so records logged during toolkit start-up are routed too.
  install_glib_log_bridge();
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("failed to initialize GTK (no display?)");

  for (runtime::Plugin* plugin : plugins_.plugins()) {
    auto settings = context_.config.plugins.find(std::string(plugin->name()));
    // Each plugin gets its config entry by name, re-parsed from its dump into this json type, or a
    // null json when there is none. The first failing plugin ends run before any web context
    // exists.
    json value = settings == context_.config.plugins.end() ? json() : json::parse(settings->second.dump());
    if (auto initialised = plugin->initialize(*this, value); !initialised) {
      return std::unexpected("failed to initialize plugin `" + std::string(plugin->name()) + "`: " + initialised.error());
    }
  }

  if (auto created = create_web_context(); !created) return created;
  // on_ready runs as a high-priority idle source once gtk_main is looping. Its error can no longer
  // be returned from run, so it removes the extension folder and ends the process through
  // fatal_setup.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer self) -> gboolean {
        auto* app = static_cast<GtkApp*>(self);
        if (auto ready = app->on_ready(); !ready) {
          if (app->extension_folder_) app->extension_folder_->remove();
          fatal_setup(ready.error());
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  // Returns after window_destroyed calls gtk_main_quit; popups are then closed and any windows
  // left are released.
  gtk_main();
  navigation_.close_popups();
  windows_.clear();
  return {};
}

std::expected<void, std::string> GtkApp::create_web_context() {
  WebKitWebsiteDataManager* manager = nullptr;
  // The first window's incognito flag decides for the whole context. When it is set, or no local
  // data folder resolves, website data stays in memory only.
  bool incognito = !context_.config.app.windows.empty() && context_.config.app.windows.front().incognito;
  auto local_data = paths_.resolve(system::BaseDirectory::AppLocalData);
  if (incognito || !local_data) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    // The web view's profile lives in one folder of its own, which the file scopes deny.
    std::filesystem::path data = *local_data / "EBWebView";
    // A failure to create the folder is ignored, and WebKit is given the path anyway.
    std::error_code ignored;
    std::filesystem::create_directories(data, ignored);
    manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                              (data / "Cache").c_str(), nullptr);
  }
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // The page channel's web-process half; it gives the channel to the app origin's documents only.
  auto extensions = WebExtensionFolder::create(embedded_page_channel_module(), "libtorvi_page_channel.so");
  if (!extensions) return std::unexpected("failed to set up the page's message channel: " + extensions.error());
  // Kept for the app's lifetime; exit and a failed setup remove it by hand.
  extension_folder_.emplace(std::move(*extensions));
  webkit_web_context_set_web_extensions_directory(web_context_, extension_folder_->path().c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(web_context_,
                                                                 g_variant_new("(s)", app_origin().c_str()));

  // Both handlers get this app as user data, so the app must outlive the web context; the
  // destructor releases the context last.
  webkit_web_context_register_uri_scheme(
      web_context_, k_app_scheme,
      +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkApp*>(self)->handle_app_request(request); },
      this, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context_, k_ipc_scheme,
      +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkApp*>(self)->handle_ipc_request(request); },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Both schemes are marked secure and CORS-enabled, so pages on the app scheme can send
  // cross-origin requests to the ipc scheme.
  for (const char* scheme : {k_app_scheme, k_ipc_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  return {};
}

std::expected<void, std::string> GtkApp::on_ready() {
  for (const auto& config : context_.config.app.windows) {
    // Windows configured with create false are skipped entirely.
    if (!config.create) continue;
    WebKitUserContentManager* scripts = webkit_user_content_manager_new();
    std::vector<std::string> sources;
    sources.push_back(ipc::bridge_script({invoke_key_, std::string(k_ipc_scheme) + "://localhost/",
                                          page_channel::k_page_function, config.label, config.label}));
    for (runtime::Plugin* plugin : plugins_.plugins()) {
      if (auto script = plugin->page_script(); !script.empty()) sources.push_back(std::move(script));
    }
    // The page scripts, the invoke key among them, go into the application's own documents only:
    // WebKit runs a popup's pages with its opener's user content, so without this list a login
    // page opened by script would get the bridge.
    const std::string app_pages = app_origin() + "/*";
    const char* const allow_list[] = {app_pages.c_str(), nullptr};
    for (const auto& source : sources) {
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
      webkit_user_content_manager_add_script(scripts, script);
      webkit_user_script_unref(script);
    }

    auto window = std::make_unique<GtkWebWindow>(config, context_.default_window_icon, web_context_, scripts,
                                                 [this](GtkWebWindow& w) { window_destroyed(w); });
    // The local reference to the content manager is dropped once the window has been built with
    // it.
    g_object_unref(scripts);
    // Page calls are taken from the labelled windows' own views only, never from a popup's.
    g_signal_connect(window->web_view(), "user-message-received",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitUserMessage* message, gpointer self) -> gboolean {
                       return static_cast<GtkApp*>(self)->handle_page_call(view, message);
                     }),
                     this);
    const std::string start_url = page_url(config);
    // Each labelled view is watched with a policy built from the app origin, its start URL and
    // both app schemes.
    navigation_.watch_launcher(window->web_view(), window->gtk_window(), config.label, start_url,
                               NavigationPolicy(app_origin(), start_url, {k_app_scheme, k_ipc_scheme}));
    window->load(start_url);
    window->show();
    windows_.push_back(std::move(window));
  }
  // Assets are set up and the setup hook runs only after every window is loading. A hook error
  // goes back to the idle callback and ends the process.
  if (context_.assets) context_.assets->setup_assets(*this);
  if (setup_) {
    if (auto done = setup_(*this); !done) return done;
  }
  return {};
}

void GtkApp::handle_app_request(WebKitURISchemeRequest* request) {
  serving::AppRequest app_request;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A missing method counts as GET. The serving layer gets the full URI, the app origin, the
  // configured CSP and the asset source, which may be null. Its status, headers and body are sent
  // unchanged.
  app_request.method = method != nullptr ? method : "GET";
  app_request.url = webkit_uri_scheme_request_get_uri(request);
  serving::ServingContext serving{app_origin(), context_.config.app.security.csp, context_.assets.get()};
  serving::AppResponse response = serving::serve_app_request(app_request, serving);
  finish_with(request, response.status, std::move(response.headers), std::move(response.body));
}

void GtkApp::handle_ipc_request(WebKitURISchemeRequest* request) {
  std::string method = webkit_uri_scheme_request_get_http_method(request) ? webkit_uri_scheme_request_get_http_method(request) : "GET";
  std::vector<std::pair<std::string, std::string>> cors = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Headers", "*"},
      {"Access-Control-Expose-Headers", ipc::k_header_response},
  };
  // Preflight requests get the CORS headers and an empty 204 without any other check.
  if (method == "OPTIONS") return finish_with(request, 204, cors, {});

  // Dropped: no command runs and nothing is answered to the caller.
  auto drop = [request] {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "dropped");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  };

  // Header names are lower-cased into a map, so the "origin" lookup matches any case; a repeated
  // name keeps its last value.
  std::map<std::string, std::string> headers;
  if (SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        soup,
        +[](const char* name, const char* value, gpointer out) {
          (*static_cast<std::map<std::string, std::string>*>(out))[ascii::lowered(name)] = value;
        },
        &headers);
  }
  // Any document in our views can ask this scheme, subframes and popups of other origins too,
  // and the key may leak to one of them; the top document's address says nothing about which
  // document asked. WebKit sets Origin to the asking document's origin and no page can set it.
  auto origin = headers.find("origin");
  if (origin == headers.end() || origin->second != app_origin()) return drop();
  GtkWebWindow* window = window_of_view(webkit_uri_scheme_request_get_web_view(request));
  // Requests from views that are not a labelled window, such as popups, are dropped.
  if (window == nullptr) return drop();

  std::vector<std::uint8_t> body = read_stream(webkit_uri_scheme_request_get_http_body(request));
  std::string path = webkit_uri_scheme_request_get_path(request);

  auto message = ipc::parse_protocol_request(method, path, headers, body);
  // Parsing comes before the key check, so a malformed request is answered even without a valid
  // key. The answer uses status 200, a JSON error body and the error marker header.
  if (!message) {
    auto answer = cors;
    answer.emplace_back("Content-Type", "application/json");
    answer.emplace_back(ipc::k_header_response, "error");
    std::string text = ipc::failure_text(message.error());
    return finish_with(request, 200, answer, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // A wrong key drops the request, so the caller learns nothing.
  if (!ipc::invoke_key_matches(message->invoke_key, invoke_key_)) return drop();

  ipc::MessageSource source{window->committed_uri(), window->label(), window->label()};
  // The extra reference keeps the request alive however long the dispatcher takes; the answer
  // callback releases it after finishing.
  g_object_ref(request);
  dispatcher_.handle(std::move(*message), source, [request, cors](bool ok, ipc::InvokeResponse value) {
    auto answer = cors;
    answer.emplace_back(ipc::k_header_response, ok ? "ok" : "error");
    // Byte answers go out raw as octet-stream, and anything else as JSON text from answer_text.
    // Both use status 200; success or failure is carried only in the response header.
    if (auto* bytes = std::get_if<ipc::Bytes>(&value)) {
      answer.emplace_back("Content-Type", "application/octet-stream");
      finish_with(request, 200, answer, std::move(*bytes));
    } else {
      answer.emplace_back("Content-Type", "application/json");
      std::string text = ipc::answer_text(std::get<json>(value));
      finish_with(request, 200, answer, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    g_object_unref(request);
  });
}

bool GtkApp::handle_page_call(WebKitWebView* view, WebKitUserMessage* call) {
  // Returns false only for messages that are not page calls, leaving them to other handlers. Every
  // page call, answered or dropped, returns true.
  if (!is_page_call(call)) return false;
  GtkWebWindow* window = window_of_view(view);
  if (window == nullptr) return true;  // dropped unanswered
  // The answerer is made before parsing, so a parse failure can be answered with its error text as
  // JSON.
  auto answer = page_call_answerer(call);
  // Nothing may leave a GLib callback by exception, a failed allocation included.
  try {
    auto message = read_page_call(call);
    if (!message) {
      answer(false, json(message.error()));
      return true;
    }
    dispatcher_.handle(std::move(*message), {window->committed_uri(), window->label(), window->label()}, answer);
  } catch (const std::exception& error) {
    log::error(k_log_target, std::string("a page call failed: ") + error.what());
  }
  return true;
}

GtkWebWindow* GtkApp::window_of_view(WebKitWebView* view) const {
  // A linear scan; the first match wins.
  for (const auto& window : windows_) {
    if (window->web_view() == view) return window.get();
  }
  return nullptr;
}

GtkWebWindow* GtkApp::find_window(std::string_view label) const {
  for (const auto& window : windows_) {
    // With duplicate labels, the earliest-created window is the one found.
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

runtime::WindowHandle* GtkApp::window(std::string_view label) { return find_window(label); }

std::vector<runtime::WindowHandle*> GtkApp::windows() {
  std::vector<runtime::WindowHandle*> all;
  for (const auto& window : windows_) all.push_back(window.get());
  return all;
}

void GtkApp::evaluate_script(std::string_view webview_label, std::string script) {
  GtkWebWindow* window = find_window(webview_label);
  // An unknown label or a missing view is skipped silently. The script runs with no result
  // callback, so neither its value nor its errors are seen.
  if (window == nullptr || window->web_view() == nullptr) return;
  webkit_web_view_evaluate_javascript(window->web_view(), script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkApp::post_to_main(std::function<void()> task) {
  // The task is moved to the heap to cross into the C callback. GLib calls the destroy notify once
  // the source is removed, which deletes the task whether or not it ran.
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GtkApp::window_destroyed(GtkWebWindow& destroyed) {
  // The widget is going away already; release our handle on the next turn of the loop.
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->get() != &destroyed) continue;
    // Released before erasing, so the window is not deleted while its own destroy callback is
    // still on the stack; deletion waits for a later loop turn.
    GtkWebWindow* raw = it->release();
    windows_.erase(it);
    post_to_main([raw] { delete raw; });
    break;
  }
  // quitting_ makes the quit happen once, even if this is reached again with the list empty.
  if (windows_.empty() && !quitting_) {
    quitting_ = true;
    // Popups are no labelled windows: they go with the launcher.
    navigation_.close_popups();
    gtk_main_quit();
  }
}

void GtkApp::exit(int code) {
  log::info(k_log_target, "exiting with code " + std::to_string(code));
  // _Exit runs no destructors or atexit handlers, so the extension folder is removed by hand and
  // all output streams are flushed first.
  if (extension_folder_) extension_folder_->remove();
  std::fflush(nullptr);
  std::_Exit(code);
}

void GtkApp::restart() {
  // The path taken at start-up: after a self-update the running image is a deleted file, and
  // the installed path holds the new launcher.
  const auto& exe = system::executable_path();
  if (exe.empty()) {
    log::error(k_log_target, "failed to restart: the executable's path is not known");
  } else if (auto started = system::spawn_detached(exe.string(), system::start_arguments()); !started) {
    log::error(k_log_target, "failed to restart: " + started.error());
  }
  exit(0);
}

}  // namespace framework::gtk

namespace framework::runtime {

std::expected<void, std::string> run_application(ApplicationParts parts, context::AppContext context) {
  // A fresh invoke key is made for each run; failing to make one ends before GTK is touched.
  auto key = make_invoke_key();
  if (!key) return std::unexpected("failed to make the invoke key: " + key.error());
  gtk::GtkApp app(std::move(parts), std::move(context), std::move(*key));
  return app.run();
}

}  // namespace framework::runtime
