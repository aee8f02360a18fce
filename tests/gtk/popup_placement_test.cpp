// Size and place of a popup window for the wishes a page can state in window.open's features.
#include "framework/gtk/popup_placement.h"

#include <gtest/gtest.h>

namespace {

using framework::gtk::place_popup;
using framework::gtk::ScreenRect;

TEST(PopupPlacement, SizedAsAskedCentredOnTheLauncherAndKeptOnTheWorkArea) {
  const ScreenRect screen{0, 0, 1920, 1080};
  const ScreenRect launcher{323, 180, 1274, 720};
  struct Case {
    const char* what;
    int width, height;
    ScreenRect launcher, work_area, expected;
  };
  // The launcher's centre is (323 + 1274/2, 180 + 720/2) = (960, 540), so a 500 × 600 popup starts
  // at (710, 240). With no size asked, the 480 × 720 default gives (720, 180).
  const Case cases[] = {
      {"nothing asked: a sign-in sized window", 0, 0, launcher, screen, {720, 180, 480, 720}},
      {"negative sizes count as none", -5, -1, launcher, screen, {720, 180, 480, 720}},
      {"the asked size", 500, 600, launcher, screen, {710, 240, 500, 600}},
      {"only a width", 600, 0, launcher, screen, {660, 180, 600, 720}},
      {"larger than the work area", 5000, 4000, launcher, screen, {0, 0, 1920, 1080}},
      {"smaller than any usable window", 1, 1, launcher, screen, {910, 490, 100, 100}},
      {"a launcher at the right edge keeps the popup on screen", 500, 600, {1800, 900, 1274, 720}, screen,
       {1420, 480, 500, 600}},
      {"a launcher above the work area's start", 500, 600, {-900, -700, 1274, 720}, {0, 30, 1920, 1050},
       {0, 30, 500, 600}},
      {"a work area with an offset (second monitor)", 500, 600, {2243, 180, 1274, 720}, {1920, 0, 1920, 1080},
       {2630, 240, 500, 600}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    // Sizes below 100 are raised to 100, giving (910, 490) for the 1 × 1 request. A popup past the
    // far edge is pulled back onto the work area: a launcher centre x of 2437 minus 250 gives
    // 2187, limited to 1920 − 500 = 1420.
    const ScreenRect got = place_popup(row.width, row.height, row.launcher, row.work_area);
    EXPECT_EQ(got, row.expected) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

}  // namespace
