// Starts the hermetic https world (serve.py, see tls_fixture.py) for a C++ test and puts its
// environment (proxy, CA file) into this process until the object is destroyed, so that the
// launcher's HTTP stack reaches the given host names on loopback. Test thread only; set up
// before the code under test starts threads that read the environment.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace torvi::testing {

class TlsWorld {
 public:
  // `handler` is "module.py:ClassName", the module's path absolute or relative to this folder;
  // `args` are "name=value" handler arguments. Fails with what went wrong, serve.py's own
  // complaint on standard error going to the test log.
  static std::expected<std::unique_ptr<TlsWorld>, std::string> start(const std::string& handler,
                                                                      const std::vector<std::string>& hosts,
                                                                      const std::vector<std::string>& args = {});
  // Stops the world with SIGTERM, waits for it and puts the environment back.
  ~TlsWorld();
  TlsWorld(const TlsWorld&) = delete;
  TlsWorld& operator=(const TlsWorld&) = delete;

  // The records so far: one per request the server answered, one per proxy verdict.
  std::vector<nlohmann::json> requests() const;
  std::vector<nlohmann::json> proxy_log() const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  TlsWorld(pid_t pid, std::filesystem::path folder) : pid_(pid), folder_(std::move(folder)) {}
  std::expected<void, std::string> apply_env();

  pid_t pid_;
  std::filesystem::path folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

}  // namespace torvi::testing
