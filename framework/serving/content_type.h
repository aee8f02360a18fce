// The content type of a served body: known leading-byte signatures first, then the requested
// path's extension. Pure; safe for concurrent use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace framework::serving {

// A path ending in ".svg" is typed by its extension alone (an SVG's XML declaration must not make
// it XML). Otherwise the first matching signature decides, and failing that the text after the
// path's last "." (the whole path without one) is looked up; an unknown extension gives
// "text/html".
std::string content_type_for(std::span<const std::uint8_t> body, std::string_view path);

// The extension table alone.
std::string_view content_type_for_extension(std::string_view path);

}  // namespace framework::serving
