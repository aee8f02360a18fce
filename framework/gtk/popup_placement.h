// Where a popup window goes and how large it is: the size its opener asked for (or a size fit
// for a sign-in page), never larger than the work area, centred on the launcher's window and
// kept on the screen. Knows nothing of the toolkit. Plain functions; safe for concurrent use.
#pragma once

namespace framework::gtk {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const ScreenRect&) const = default;
};

// A size of a popup whose opener asked for none.
inline constexpr int k_popup_default_width = 480;
inline constexpr int k_popup_default_height = 720;
// The smallest popup a page can ask for, as browsers keep it.
inline constexpr int k_popup_min_size = 100;

// `requested_width` and `requested_height` are the opener's wishes, 0 or less where it gave none.
// `launcher` is the launcher window's frame and `work_area` the usable part of its monitor.
ScreenRect place_popup(int requested_width, int requested_height, const ScreenRect& launcher,
                       const ScreenRect& work_area);

}  // namespace framework::gtk
