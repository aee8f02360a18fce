/*
 * Checks the application context built from the generated settings: identity and package metadata,
 * the single window's options, the content security policy, the updater settings and the default
 * window icon. Each test gets a fresh context from the fixture. split lets the policy be checked
 * directive by directive and source by source. The updater key is base64-decoded with OpenSSL, and
 * the icon is compared byte for byte against the PNG as libpng reads it.
 */
#include "context/app/generated_context.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>

#include <sstream>
#include <vector>

#include "context/build_settings.h"
#include "framework/acl/command_authority.h"

namespace {

using framework::context::AppContext;

// Always yields at least one part: empty text gives one empty string, and a trailing separator
// adds a final empty part. split("a; b", "; ") gives "a" and "b". When find fails, end - start
// wraps around, but substr clamps the count to the rest of the text.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + separator.size();
  }
}

class GeneratedContext : public ::testing::Test {
 protected:
  // Built anew for every test, so no test sees another's changes.
  AppContext context_ = context::build_generated_context();
};

TEST_F(GeneratedContext, IdentityAndPackage) {
  const auto& config = context_.config;
  EXPECT_EQ(config.product_name, "torvilauncher");
  EXPECT_EQ(config.version, "1.1.1");
  EXPECT_EQ(config.identifier, "torvilauncher");
  const auto& package = context_.package_info;
  EXPECT_EQ(package.name, "torvilauncher");
  EXPECT_EQ(package.version.to_string(), config.version);
  EXPECT_EQ(package.version.major, 1u);
  EXPECT_TRUE(package.version.pre.empty() && package.version.build.empty());
  EXPECT_EQ(package.authors, "you");
  EXPECT_EQ(package.description.size(), 11u);
  EXPECT_EQ(package.crate_name, "torvilauncher");
  ASSERT_TRUE(config.build.dev_url.has_value());
  EXPECT_EQ(config.build.dev_url->scheme, "http");
  EXPECT_EQ(config.build.dev_url->port, 1420);
  EXPECT_EQ(config.build.dev_url->path, "/");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  ASSERT_TRUE(context_.assets != nullptr);
  ASSERT_TRUE(context_.authority != nullptr);
  std::lock_guard lock(context_.authority->mutex());
  EXPECT_FALSE(context_.authority->app_manifest_present());
}

TEST_F(GeneratedContext, TheOneWindow) {
  ASSERT_EQ(context_.config.app.windows.size(), 1u);
  const auto& w = context_.config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Torvi Launcher");
  EXPECT_EQ(w.width, 1274.0);
  EXPECT_EQ(w.height, 720.0);
  struct Flag { const char* name; bool value; bool expected; };
  const Flag flags[] = {
      {"create", w.create, true}, {"center", w.center, true}, {"resizable", w.resizable, false},
      {"maximizable", w.maximizable, true}, {"minimizable", w.minimizable, true}, {"closable", w.closable, true},
      {"decorations", w.decorations, false}, {"transparent", w.transparent, true}, {"shadow", w.shadow, true},
      {"focus", w.focus, true}, {"visible", w.visible, true}, {"fullscreen", w.fullscreen, false},
      {"maximized", w.maximized, false}, {"dragDropEnabled", w.drag_drop_enabled, true},
      {"alwaysOnTop", w.always_on_top, false}, {"skipTaskbar", w.skip_taskbar, false},
      {"incognito", w.incognito, false}, {"useHttpsScheme", w.use_https_scheme, false},
  };
  // Each flag carries its name, so a failure reports which window option differs.
  for (const auto& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.name;
  ASSERT_TRUE(w.devtools.has_value());
  EXPECT_FALSE(*w.devtools);
  // Each optional is tested for presence; any one of them being set makes the whole expression
  // true.
  EXPECT_FALSE(w.x || w.y || w.min_width || w.max_width || w.user_agent || w.theme || w.proxy_url);
}

TEST_F(GeneratedContext, PolicyHasSixDirectivesInOrder) {
  ASSERT_TRUE(context_.config.app.security.csp.has_value());
  // Six parts also means the policy has no trailing separator, since one would add an empty
  // seventh part.
  auto directives = split(*context_.config.app.security.csp, "; ");
  ASSERT_EQ(directives.size(), 6u);
  EXPECT_EQ(directives[0], "default-src 'self'");
  EXPECT_EQ(directives[2], "img-src 'self' data:");
  EXPECT_EQ(directives[3], "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(directives[4], "script-src 'self' 'unsafe-eval'");
  auto connect = split(directives[1], " ");
  ASSERT_EQ(connect.size(), 15u);  // the name, 'self' and 13 sources
  EXPECT_EQ(connect[0], "connect-src");
  EXPECT_EQ(connect[1], "'self'");
  for (std::size_t i = 2; i < connect.size(); ++i) {
    const std::string& source = connect[i];
    EXPECT_TRUE(source.starts_with("https://") || source.starts_with("wss://*.")) << source;
    // Scheme and host only: no path, no port.
    EXPECT_EQ(source.find('/', source.find("://") + 3), std::string::npos) << source;
    // The search starts just past "://", so any colon found belongs to a port; for the wss entries
    // it starts at the asterisk.
    EXPECT_EQ(source.find(':', source.find("://") + 3), std::string::npos) << source;
  }
  EXPECT_EQ(connect[2], std::string("https://") + context::settings::k_makerDomain);
  EXPECT_EQ(connect[3], std::string("https://*.") + context::settings::k_makerDomain);
  // The whole connect-src list, kind by kind: apex hosts, "*." subdomains, and wss for the
  // network's and the foundation's subdomains only.
  using namespace context::settings;
  const std::string https = "https://", any = "https://*.", wss = "wss://*.";
  EXPECT_EQ(directives[1], "connect-src 'self' " + https + k_makerDomain + " " + any + k_makerDomain + " " + https +
                               k_networkDomain + " " + any + k_networkDomain + " " + any + k_foundationDomain + " " +
                               any + k_walletLoginDomain + " " + wss + k_networkDomain + " " + wss +
                               k_foundationDomain + " " + any + k_videoDomain + " " + https + k_videoShortHost + " " +
                               https + k_storeHost + " " + any + k_collectionDomain + " " + https + k_socialHost);
  auto frames = split(directives[5], " ");
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], "frame-src");
  // Index 10 is the wildcard video domain and index 11 the short video host, so frames may come
  // only from those two sources.
  EXPECT_EQ(frames[1], connect[10]);
  EXPECT_EQ(frames[2], connect[11]);
}

TEST_F(GeneratedContext, UpdaterSettings) {
  ASSERT_EQ(context_.config.plugins.size(), 1u);
  const auto& updater = context_.config.plugins.at("updater");
  ASSERT_EQ(updater.size(), 2u);
  EXPECT_EQ(updater.begin().key(), "endpoints");
  EXPECT_EQ((++updater.begin()).key(), "pubkey");
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  EXPECT_EQ(updater["endpoints"][0], std::string("https://") + context::settings::k_apiHost + "/v1/launcher-latest");

  std::string key = updater["pubkey"];
  ASSERT_EQ(key.size(), 152u);
  // EVP_DecodeBlock writes three bytes for every four characters, so a buffer as long as the key
  // suffices. 152 characters give 114 bytes, and the returned length still counts bytes produced
  // by padding.
  std::string decoded(key.size(), '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                               reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size()));
  ASSERT_GT(length, 0);
  decoded.resize(static_cast<std::size_t>(length));
  // rfind from position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(decoded.rfind("untrusted comment: minisign public key ", 0), 0u) << decoded;
  EXPECT_NE(decoded.find("\nRW"), std::string::npos);
}

TEST_F(GeneratedContext, DefaultIconIsTheBrandIconsPixels) {
  const auto& icon = context_.default_window_icon;
  ASSERT_EQ(icon.width, 256u);
  ASSERT_EQ(icon.height, 256u);
  // 256 × 256 pixels × 4 bytes = 262144. Index 3 is the first pixel's alpha and 262143 the last
  // pixel's alpha.
  ASSERT_EQ(icon.rgba.size(), 262144u);
  EXPECT_EQ(icon.rgba[3], 0) << "top-left corner is transparent";
  EXPECT_EQ(icon.rgba[262143], 0) << "bottom-right corner is transparent";

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, TORVI_SOURCE_DIR "/icons/icon.png"));
  // Setting the format after the header is read makes libpng convert the file to 8-bit RGBA, so
  // PNG_IMAGE_SIZE gives width × height × 4.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  // A row stride of zero means packed rows. The null background leaves the alpha channel in place.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  ASSERT_EQ(pixels.size(), icon.rgba.size());
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), icon.rgba.begin()));
  // A second context refers to the same constant pixels rather than a copy.
  EXPECT_EQ(context::build_generated_context().default_window_icon.rgba.data(), icon.rgba.data());
}

}  // namespace
