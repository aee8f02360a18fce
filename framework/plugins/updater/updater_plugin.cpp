/*
 * Serves the page's updater commands by handing network and install work to a small transfer pool
 * and posting the results back to the main thread. check runs check_feed on a worker; a found
 * update becomes a PendingUpdate resource whose rid the page sends back later. download and
 * download_and_install look up that rid, read the trust data and claim the shared busy flag, then
 * fetch and verify on a worker, and either restart or keep the verified file on the pending
 * update. install reuses that kept file. Only the main thread reads or changes the busy flag.
 */
#include "framework/plugins/updater/updater_plugin.h"

#include "framework/base/log.h"
#include "framework/ipc/page_calls.h"
#include "framework/plugins/common/arguments.h"
#include "framework/plugins/http/transfer_pool.h"
#include "framework/plugins/os/os_facts.h"
#include "framework/plugins/updater/linux_install.h"
#include "framework/plugins/updater/update_check.h"
#include "framework/plugins/updater/update_download.h"
#include "framework/plugins/updater/update_verify.h"
#include "framework/plugins/updater/updater_settings.h"
#include "framework/runtime/app_handle.h"
#include "framework/system/process_image.h"

namespace framework::plugins {
namespace {

using updater::AvailableUpdate;

constexpr std::string_view k_log_target = "updater";
// A check and a download may overlap (the hourly check goes on during a download).
constexpr std::size_t k_workers = 2;

// An update that `check` found, kept for the commands that download and install it.
struct PendingUpdate {
  AvailableUpdate update;
  // Null until a download verifies; the install command refuses the update while it is null.
  std::shared_ptr<const system::ScratchFile> verified;  // after `download`
};

// What the commands share with the work they hand to the workers. Main thread only.
struct UpdaterState {
  bool busy = false;  // a download or an install runs
};

std::string invalid_rid(std::uint32_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

// Gives the page the rid it passes back to download and install. date and body appear only when
// the release had them, and rawJson is the feed's document as received.
json update_metadata(std::uint32_t rid, const std::string& current_version, const AvailableUpdate& update) {
  json metadata{{"rid", rid},
                {"available", true},
                {"currentVersion", current_version},
                {"version", update.release.version.to_string()},
                {"rawJson", update.release.raw}};
  if (update.release.pub_date) metadata["date"] = *update.release.pub_date;
  if (update.release.notes) metadata["body"] = *update.release.notes;
  return metadata;
}

// The download's events as the page's `onEvent` channel carries them.
updater::DownloadEvents channel_events(runtime::AppHandle& app, const ipc::Channel& channel, const std::string& webview) {
  // Each callback copies the channel and the webview label but holds the app by reference, so the
  // app must outlive the download.
  return {
      [&app, channel, webview](std::optional<std::uint64_t> length) {
        // A length the server did not announce reaches the page as null.
        json data{{"contentLength", length ? json(*length) : json(nullptr)}};
        channel.send(app, webview, json{{"event", "Started"}, {"data", std::move(data)}});
      },
      [&app, channel, webview](std::size_t piece) {
        channel.send(app, webview, json{{"event", "Progress"}, {"data", {{"chunkLength", piece}}}});
      },
      [&app, channel, webview] { channel.send(app, webview, json{{"event", "Finished"}}); },
  };
}

// Downloads the update into a scratch file and verifies it there; nothing leaves the scratch
// file unless the signature holds.
std::expected<std::shared_ptr<const system::ScratchFile>, std::string> fetch_verified(
    http::CurlSession& session, const AvailableUpdate& update, const updater::UpdateTrust& trust,
    const updater::DownloadEvents& events, const std::atomic<bool>& stopping) {
  // The file is handed out, as a shared const file, only after it verifies; on any failure it is
  // dropped here.
  auto file = system::ScratchFile::create();
  if (!file) return std::unexpected(file.error());
  auto downloaded = updater::download_update(session, update.download.url, *file, events, stopping);
  if (!downloaded) return std::unexpected(downloaded.error());
  auto verified = updater::verify_update(trust, *file);
  if (!verified) return std::unexpected(verified.error());
  return std::make_shared<const system::ScratchFile>(std::move(*file));
}

// Puts the verified download in place of the launcher, which then restarts as the new one: the
// page's call is never answered, as the process ends.
std::expected<void, std::string> install(const system::ScratchFile& verified, const AvailableUpdate& update,
                                         const std::filesystem::path& executable) {
  // Restarting is left to the main thread once this returns success.
  auto installed = updater::install_on_linux(verified, executable);
  if (!installed) return installed;
  log::info(k_log_target, "installed version " + update.release.version.to_string() + "; restarting");
  return {};
}

class UpdaterPlugin final : public runtime::Plugin {
 public:
  explicit UpdaterPlugin(std::filesystem::path executable) : executable_(std::move(executable)) {}

  std::string_view name() const override { return "updater"; }

  // Settings are parsed once at start, and a bad configuration fails the plugin's initialization.
  std::expected<void, std::string> initialize(runtime::AppHandle&, const json& settings) override {
    auto parsed = parse_updater_settings(settings);
    if (!parsed) return std::unexpected(parsed.error());
    settings_ = std::move(*parsed);
    return {};
  }

  // Returns false for a command it does not know, so the call is not handled here.
  bool invoke(runtime::AppHandle& app, ipc::Invoke& invoke) override {
    if (invoke.command == "check") {
      check(app, invoke);
    } else if (invoke.command == "download") {
      download(app, invoke, false);
    } else if (invoke.command == "download_and_install") {
      download(app, invoke, true);
    } else if (invoke.command == "install") {
      install_downloaded(app, invoke);
    } else {
      return false;
    }
    return true;
  }

 private:
  // The pool and its threads are created on the first command that needs them.
  http::TransferPool& pool() {
    if (!pool_) pool_ = std::make_unique<http::TransferPool>(k_workers);
    return *pool_;
  }

  // The query is built on the main thread and moved into the worker, so the worker reads no plugin
  // members.
  void check(runtime::AppHandle& app, ipc::Invoke& invoke) {
    updater::FeedQuery query{settings_.endpoints, app.context().package_info.version, updater::current_target(),
                             std::string(os_facts::arch())};
    pool().submit([&app, query = std::move(query), responder = invoke.responder](
                      http::CurlSession& session, const std::atomic<bool>& stopping) {
      auto found = updater::check_feed(session, query, stopping);
      // When the pool is stopping, the result is dropped without being posted, and the page's call
      // gets no answer.
      if (stopping) return;
      app.post_to_main([&app, found = std::move(found), responder, current = query.current_version.to_string()] {
        if (!found) return responder->reject(found.error());
        if (!*found) return responder->resolve(json(nullptr));
        // The found update is kept as an app resource, and its rid is what the page passes to
        // download and install.
        auto pending = std::make_shared<PendingUpdate>(PendingUpdate{**found, nullptr});
        auto rid = app.resources().add(pending);
        responder->resolve(update_metadata(rid, current, pending->update));
      });
    });
  }

  // The update of the `rid` argument, or the failure text.
  std::expected<std::shared_ptr<PendingUpdate>, std::string> pending_update(runtime::AppHandle& app,
                                                                            const ipc::Invoke& invoke) {
    auto rid = read_u32_argument(invoke, "rid");
    if (!rid) return std::unexpected(rid.error());
    auto pending = app.resources().get<PendingUpdate>(*rid);
    if (!pending) return std::unexpected(invalid_rid(*rid));
    return pending;
  }

  // Allows one download or install at a time. The flag is set here and cleared by the posted
  // result, except after a successful install, which restarts.
  std::expected<void, std::string> claim() {
    if (state_->busy) return std::unexpected(std::string(k_updater_busy));
    state_->busy = true;
    return {};
  }

  void download(runtime::AppHandle& app, ipc::Invoke& invoke, bool and_install) {
    auto pending = pending_update(app, invoke);
    if (!pending) return invoke.responder->reject(pending.error());
    auto on_event = ipc::argument(invoke, "onEvent");
    if (!on_event) return invoke.responder->reject(on_event.error());
    auto channel = ipc::Channel::from_argument(**on_event);
    if (!channel) {
      return invoke.responder->reject(
          ipc::invalid_args_text("onEvent", invoke.command, "expected a channel, got " + ipc::describe_json_value(**on_event)));
    }
    // A key or signature that cannot be read fails before a byte is downloaded.
    auto trust = updater::read_update_trust(settings_.pubkey, (*pending)->update.download.signature);
    if (!trust) return invoke.responder->reject(trust.error());
    // The claim comes after every argument check, so a rejected call never leaves the flag set.
    if (auto claimed = claim(); !claimed) return invoke.responder->reject(claimed.error());

    auto events = channel_events(app, *channel, invoke.webview_label);
    // The worker gets shared pointers to the state and the pending update, so both stay alive
    // after the resource or the command is gone.
    pool().submit([&app, state = state_, pending = *pending, trust = std::move(*trust), events = std::move(events),
                   responder = invoke.responder, and_install, executable = executable_](
                      http::CurlSession& session, const std::atomic<bool>& stopping) {
      auto verified = fetch_verified(session, pending->update, trust, events, stopping);
      std::expected<void, std::string> installed;
      // With and_install, installing runs on the worker right after verification. A failed install
      // leaves its error in `installed`.
      if (verified && and_install) installed = install(**verified, pending->update, executable);
      if (stopping) return;
      app.post_to_main([&app, state, pending, verified = std::move(verified), installed = std::move(installed),
                        responder, and_install] {
        // Any failure frees the updater and rejects with the first failure's text.
        if (!verified || !installed) {
          state->busy = false;
          return responder->reject(!verified ? verified.error() : installed.error());
        }
        // After an install the call is not resolved: the app restarts and busy stays set.
        if (and_install) return app.restart();
        // Kept so that a later install command can use the verified file without downloading it
        // again.
        pending->verified = *verified;
        state->busy = false;
        responder->resolve(json(nullptr));
      });
    });
  }

  void install_downloaded(runtime::AppHandle& app, ipc::Invoke& invoke) {
    auto pending = pending_update(app, invoke);
    if (!pending) return invoke.responder->reject(pending.error());
    // An install needs an earlier download, whose verified file is reused as it is.
    if (!(*pending)->verified) return invoke.responder->reject(std::string(k_updater_not_downloaded));
    if (auto claimed = claim(); !claimed) return invoke.responder->reject(claimed.error());
    pool().submit([&app, state = state_, pending = *pending, responder = invoke.responder, executable = executable_](
                      http::CurlSession&, const std::atomic<bool>& stopping) {
      auto installed = install(*pending->verified, pending->update, executable);
      if (stopping) return;
      app.post_to_main([&app, state, installed = std::move(installed), responder] {
        if (installed) return app.restart();
        state->busy = false;
        responder->reject(installed.error());
      });
    });
  }

  std::filesystem::path executable_;
  UpdaterSettings settings_;
  // Shared with the workers' posted tasks, which can still run after the command that started them
  // has returned.
  std::shared_ptr<UpdaterState> state_ = std::make_shared<UpdaterState>();
  // Declared last: destroyed first, so no worker runs once the rest is gone.
  std::unique_ptr<http::TransferPool> pool_;
};

}  // namespace

// Installs over the running program's own executable.
std::unique_ptr<runtime::Plugin> make_updater_plugin() {
  return std::make_unique<UpdaterPlugin>(system::executable_path());
}

std::unique_ptr<runtime::Plugin> make_updater_plugin(std::filesystem::path executable) {
  return std::make_unique<UpdaterPlugin>(std::move(executable));
}

}  // namespace framework::plugins
