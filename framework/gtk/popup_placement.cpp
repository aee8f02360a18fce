#include "framework/gtk/popup_placement.h"

#include <algorithm>

namespace framework::gtk {
namespace {

int fit(int requested, int fallback, int available) {
  int size = requested > 0 ? requested : fallback;
  // A work area smaller than the smallest popup still gets the smallest popup.
  return std::max(k_popup_min_size, std::min(size, available));
}

// Centred on the launcher, then moved back onto the work area where it sticks out.
int centre(int anchor_start, int anchor_size, int size, int area_start, int area_size) {
  int start = anchor_start + (anchor_size - size) / 2;
  start = std::min(start, area_start + area_size - size);
  return std::max(start, area_start);
}

}  // namespace

ScreenRect place_popup(int requested_width, int requested_height, const ScreenRect& launcher,
                       const ScreenRect& work_area) {
  ScreenRect popup;
  popup.width = fit(requested_width, k_popup_default_width, work_area.width);
  popup.height = fit(requested_height, k_popup_default_height, work_area.height);
  popup.x = centre(launcher.x, launcher.width, popup.width, work_area.x, work_area.width);
  popup.y = centre(launcher.y, launcher.height, popup.height, work_area.y, work_area.height);
  return popup;
}

}  // namespace framework::gtk
