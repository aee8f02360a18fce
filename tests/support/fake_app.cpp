/*
 * Implements the in-memory application that drives plugins without a real window. Both
 * constructors create one window labelled "main"; the first also fills a test context and builds a
 * real command authority from the given grants. `post_to_main` queues tasks under `mutex_` and
 * wakes waiters on `posted_`, and `pump` and `pump_until` run those tasks on the calling thread.
 * `call` and `call_bytes` build an `Invoke` through `make_invoke`, which asks the authority for
 * grants. `start` then attaches a responder that fills a shared answer slot, and the caller pumps
 * until that slot is set or the timeout passes. `TempHome` points HOME and the XDG variables at a
 * fresh folder and restores them when it is destroyed.
 */
#include "tests/support/fake_app.h"

#include <cstdlib>
#include <random>

#include "framework/acl/command_authority.h"

namespace torvi::testing {

namespace fs = std::filesystem;
using framework::ipc::Invoke;
using framework::ipc::InvokeResponse;

std::string Answer::error() const {
  // Returns empty for a success, for a byte answer and for a JSON failure that is not a string;
  // only a failed answer holding a JSON string yields text.
  if (ok || !std::holds_alternative<json>(value) || !json_value().is_string()) return {};
  return json_value().get<std::string>();
}

FakeApp::FakeApp(framework::acl::ResolvedAcl acl, std::string identifier) : paths_(identifier) {
  context_.config.product_name = "torvitest";
  context_.config.identifier = identifier;
  context_.config.version = "2.3.4";
  context_.package_info.name = "torvitest";
  context_.package_info.version = framework::context::SemVer::parse("2.3.4").value();
  context_.authority =
      framework::acl::build_command_authority({}, std::move(acl), framework::system::PathResolver(identifier));
  windows_.push_back(std::make_unique<FakeWindow>("main"));
}

FakeApp::FakeApp(framework::context::AppContext context)
    : context_(std::move(context)), paths_(context_.config.identifier) {
  windows_.push_back(std::make_unique<FakeWindow>("main"));
}

FakeApp::~FakeApp() = default;

void FakeApp::post_to_main(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Notifying after the lock is released wakes a `pump_until` or `wait_posted` that is blocked on
  // `posted_`.
  posted_.notify_all();
}

framework::runtime::WindowHandle* FakeApp::window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

std::vector<framework::runtime::WindowHandle*> FakeApp::windows() {
  std::vector<framework::runtime::WindowHandle*> list;
  for (auto& window : windows_) list.push_back(window.get());
  return list;
}

void FakeApp::evaluate_script(std::string_view webview_label, std::string script) {
  scripts.emplace_back(std::string(webview_label), std::move(script));
}

std::size_t FakeApp::pump() {
  std::size_t ran = 0;
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      // The lock covers only taking one task off the queue. The task runs unlocked, so it may post
      // more tasks without deadlocking, and those run in the same pump.
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

bool FakeApp::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Each round runs everything queued, then checks `done`, then sleeps until a task arrives or
    // the deadline passes.
    pump();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    // The predicate is tested under the lock, so a task posted between `pump` and the wait is not
    // missed. On timeout `done()` is checked once more, so a condition set by the last task still
    // counts.
    if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return done();
  }
}

bool FakeApp::wait_posted(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns true at once if a task is already queued; it never runs the task.
  return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
}

Invoke FakeApp::make_invoke(const framework::runtime::Plugin& plugin, const std::string& command,
                            framework::ipc::InvokeBody body) {
  Invoke invoke;
  invoke.command = command;
  invoke.body = std::move(body);
  invoke.url = page_url;
  invoke.window_label = "main";
  invoke.webview_label = "main";
  const auto& authority = *context_.authority;
  // The authority's own mutex is held for the lookup. The command key is "plugin:<name>|<command>"
  // for window and web view "main" at `page_url`; when nothing is granted, `invoke.acl` keeps its
  // default.
  std::lock_guard lock(authority.mutex());
  auto grants = authority.resolve_access("plugin:" + std::string(plugin.name()) + "|" + command, "main", "main",
                                         framework::acl::Origin{true, page_url});
  if (grants) invoke.acl = *grants;
  return invoke;
}

bool FakeApp::start(framework::runtime::Plugin& plugin, Invoke invoke, std::shared_ptr<std::optional<Answer>> answer) {
  // The responder holds its own copy of the shared pointer, so the answer slot stays alive as long
  // as the plugin keeps the responder, even after `call` has returned.
  invoke.responder = std::make_shared<framework::ipc::Responder>([answer](bool ok, InvokeResponse value) {
    *answer = Answer{ok, std::move(value)};
  });
  // A false return means the plugin did not take the command; `call` then returns nothing instead
  // of waiting.
  return plugin.invoke(*this, invoke);
}

std::optional<Answer> FakeApp::call(framework::runtime::Plugin& plugin, const std::string& command, json args) {
  auto answer = std::make_shared<std::optional<Answer>>();
  if (!start(plugin, make_invoke(plugin, command, std::move(args)), answer)) return std::nullopt;
  pump_until([&] { return answer->has_value(); });
  // If the 20-second default timeout passes with no answer, a failure with the text "<no answer>"
  // is returned, which `error()` then reports.
  if (!answer->has_value()) return Answer{false, InvokeResponse(json("<no answer>"))};
  return **answer;
}

std::optional<Answer> FakeApp::call_bytes(framework::runtime::Plugin& plugin, const std::string& command,
                                          framework::ipc::Bytes body, std::map<std::string, std::string> headers) {
  auto answer = std::make_shared<std::optional<Answer>>();
  Invoke invoke = make_invoke(plugin, command, std::move(body));
  // Headers are set here because `make_invoke` leaves them empty.
  invoke.headers = std::move(headers);
  if (!start(plugin, std::move(invoke), answer)) return std::nullopt;
  pump_until([&] { return answer->has_value(); });
  if (!answer->has_value()) return Answer{false, InvokeResponse(json("<no answer>"))};
  return **answer;
}

framework::acl::ResolvedCommand grant(std::optional<std::uint64_t> scope_id) {
  framework::acl::ResolvedCommand command;
  command.scope_id = scope_id;
  // The grant matches only the window labelled "main" and runs in the local execution context.
  command.window_patterns.push_back(framework::acl::LabelPattern::compile("main"));
  command.context = framework::acl::ExecutionContext::local();
  return command;
}

TempHome::TempHome() {
  std::random_device random;
  // Two `random_device` draws are joined into the folder name so that parallel runs are unlikely
  // to collide; `canonical` needs the folder to exist, hence the call after `create_directories`.
  root_ = fs::temp_directory_path() / ("torvi-plugins-" + std::to_string(random()) + std::to_string(random()));
  fs::create_directories(root_);
  root_ = fs::canonical(root_);
  const std::pair<const char*, fs::path> variables[] = {
      {"HOME", root_ / "home"},
      {"XDG_DATA_HOME", root_ / "data"},
      {"XDG_CONFIG_HOME", root_ / "config"},
      {"XDG_CACHE_HOME", root_ / "cache"},
  };
  for (const auto& [name, value] : variables) {
    const char* old = std::getenv(name);
    // An unset variable is saved as `nullopt`, so the destructor can tell it apart from one set to
    // an empty string.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    fs::create_directories(value);
    setenv(name, value.c_str(), 1);
  }
}

TempHome::~TempHome() {
  // Variables that were unset before are removed again rather than set to empty.
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code error;
  // The `error_code` overload keeps the destructor from throwing when removal fails.
  fs::remove_all(root_, error);
}

}  // namespace torvi::testing
