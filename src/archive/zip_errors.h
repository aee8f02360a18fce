// The fixed texts of archive failures, made in one place so every reason reads the same.
// Stateless; safe for concurrent use.
#pragma once

#include <string>
#include <string_view>

namespace launcher::archive {

// The archive breaks the format: "invalid Zip archive: " + reason.
inline std::string invalid_archive(std::string_view reason) {
  return "invalid Zip archive: " + std::string(reason);
}

// The archive is well-formed but asks for something this reader does not do.
inline std::string unsupported_archive(std::string_view reason) {
  return "unsupported Zip archive: " + std::string(reason);
}

// A record (header, directory entry, entry data) runs past the end of what holds it.
inline constexpr std::string_view k_truncated_record = "failed to fill whole buffer";

// The compressed data ran out before its decompressor saw the end of the stream.
inline constexpr std::string_view k_unfinished_stream = "decompression not finished but EOF reached";

}  // namespace launcher::archive
