/*
 * Assembles and runs the launcher. run_with registers the plugins, the setup hook and the command
 * handler on a builder, then builds the application context on a separate thread with a fixed
 * stack and passes it to the builder's run. The context thread shares a ThreadState with the
 * thread that created it, and the creator reads that state only after pthread_join, so no lock is
 * needed. Every failure on this path ends the process through fatal with code 101.
 */
#include "src/host/launcher.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "context/app/generated_context.h"
#include "framework/plugins/dialog/dialog_plugin.h"
#include "framework/plugins/fs/fs_plugin.h"
#include "framework/plugins/http/http_plugin.h"
#include "framework/plugins/opener/opener_plugin.h"
#include "framework/plugins/os/os_plugin.h"
#include "framework/plugins/process/process_plugin.h"
#include "framework/plugins/updater/updater_plugin.h"
#include "framework/runtime/builder.h"
#include "framework/system/error_text.h"
#include "src/host/host_commands.h"
#include "src/host/invoke_handler.h"
#include "src/logger/logger.h"

namespace launcher {
namespace {

constexpr char k_context_thread_name[] = "gen-context";

// Lives on the creating thread's stack; result stays empty unless the factory returns normally.
struct ThreadState {
  const ContextFactory* factory;
  std::optional<framework::context::AppContext> result;
};

void* context_thread_body(void* raw) {
  auto* state = static_cast<ThreadState*>(raw);
  // Any failure while building ends the thread abnormally: its text goes to standard error and
  // no context comes back.
  try {
    // The emplace happens only once the factory has returned, so a throwing factory leaves result
    // empty, and the creator reports that as Abnormal.
    state->result.emplace((*state->factory)());
  } catch (const std::bad_alloc&) {
    std::fputs("memory allocation failed while building the application context\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (...) {
    std::fputs("unknown failure while building the application context\n", stderr);
  }
  return nullptr;
}

}  // namespace

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // _Exit skips atexit handlers and static destructors, so standard error is flushed by hand
  // first.
  std::_Exit(101);
}

std::expected<framework::context::AppContext, ContextThreadFailure> build_context_on_thread(
    const ContextFactory& factory, std::size_t stack_size) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // When the stack size is refused, for example because it is below the system minimum,
  // pthread_create is skipped and the same Spawn failure follows.
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  ThreadState state{&factory, std::nullopt};
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, context_thread_body, &state);
  // The attributes are destroyed on both paths; once pthread_create returns, the thread no longer
  // depends on them.
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return std::unexpected(ContextThreadFailure{ContextThreadFailure::Kind::Spawn, framework::system::os_error_text(error)});
  }
  // The name is set after the thread may already be running, and its return value is ignored, so a
  // failed naming never stops the build.
  pthread_setname_np(thread, k_context_thread_name);
  pthread_join(thread, nullptr);
  // An empty result means the factory threw. The text is left empty because the thread has already
  // written its reason to standard error.
  if (!state.result) return std::unexpected(ContextThreadFailure{ContextThreadFailure::Kind::Abnormal, ""});
  return std::move(*state.result);
}

std::expected<void, std::string> app_setup(framework::runtime::AppHandle& app) {
  auto folder = app.paths().resolve(framework::system::BaseDirectory::AppLocalData);
  // Without a resolvable folder no log file is opened, and setup still succeeds.
  if (folder) {
    if (auto started = init(*folder / "torvilauncher.log"); !started) {
      std::fprintf(stderr, "Failed to initialize logger: %s\n", started.error().c_str());
      std::fflush(stderr);
    }
  }
  framework::log::info(k_log_target, "Application starting up");
  return {};
}

void run_with(const ContextFactory& factory) {
  namespace plugins = framework::plugins;
  auto builder = framework::runtime::Builder::create_default();
  builder.plugin(plugins::make_dialog_plugin())
      .plugin(plugins::make_process_plugin())
      .plugin(plugins::make_updater_plugin())
      .plugin(plugins::make_os_plugin())
      .plugin(plugins::make_fs_plugin())
      .plugin(plugins::make_http_plugin())
      .plugin(plugins::make_opener_plugin(true))
      .setup(app_setup)
      .invoke_handler(invoke_handler);

  // The builder is fully configured before the context is built, so a failure here ends the
  // process before anything runs.
  auto context = build_context_on_thread(factory);
  if (!context) {
    if (context.error().kind == ContextThreadFailure::Kind::Spawn) {
      fatal("unable to create thread with 8MiB stack: " + context.error().text);
    }
    fatal("the generated application context failed during its creation");
  }

  // run consumes the builder; on success, control returns to launcher_main, which returns 0.
  if (auto result = std::move(builder).run(std::move(*context)); !result) {
    fatal("error while running the application: " + result.error());
  }
}

void run() { run_with(context::context_thread_main); }

int launcher_main() {
  run();
  return 0;
}

}  // namespace launcher
