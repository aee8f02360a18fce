/*
 * Checks that GLib log messages, once the bridge is installed, reach the logging facade with their
 * domain as the target. Warning becomes Warn, and both message and info become Info. A record
 * passes only after a logger is set and the maximum level raised, and debug stays out under Info.
 */
#include "framework/gtk/glib_log_bridge.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/log.h"

#include "tests/support/capturing_logger.h"

namespace {

using framework::log::Level;

using Captured = torvi::testing::CapturedRecord;
using torvi::testing::CapturingLogger;

TEST(GlibLogBridge, ToolkitRecordsReachTheFacadeOnceALoggerIsInstalled) {
  framework::gtk::install_glib_log_bridge();
  std::vector<Captured> records;

  // Before a logger is installed nothing passes.
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "too early");
  ASSERT_TRUE(framework::log::set_logger(std::make_unique<CapturingLogger>(&records)));
  EXPECT_TRUE(records.empty());

  framework::log::set_max_level(framework::log::LevelFilter::Info);
  g_log("WebKit", G_LOG_LEVEL_WARNING, "a warning %d", 7);
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "a message");
  g_log("GLib", G_LOG_LEVEL_INFO, "some info");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "debug is below the maximum level");

  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "WebKit");
  EXPECT_EQ(records[0].message, "a warning 7");
  EXPECT_EQ(records[1].level, Level::Info);
  EXPECT_EQ(records[1].target, "Gtk");
  EXPECT_EQ(records[2].level, Level::Info);
  EXPECT_EQ(records[2].target, "GLib");
  // Resetting lets later tests install their own logger; a failed assertion above returns early
  // and skips it.
  framework::log::testing::reset();
}

}  // namespace
