/*
 * Converts runtime geometry and monitor records into the JSON objects the page reads, with
 * camelCase keys. monitor_json builds on size_json and position_json.
 */
#include "framework/plugins/window/window_json.h"

namespace framework::plugins {

json position_json(const runtime::Position& position) { return json{{"x", position.x}, {"y", position.y}}; }

json size_json(const runtime::Size& size) { return json{{"width", size.width}, {"height", size.height}}; }

json monitor_json(const std::optional<runtime::Monitor>& monitor) {
  // No monitor becomes JSON null, not an error, so the page's call still succeeds.
  if (!monitor) return nullptr;
  return json{
      {"name", monitor->name},
      {"size", size_json(monitor->size)},
      {"position", position_json(monitor->position)},
      {"workArea", json{{"position", position_json(monitor->work_area_position)},
                        {"size", size_json(monitor->work_area_size)}}},
      {"scaleFactor", monitor->scale_factor},
  };
}

}  // namespace framework::plugins
