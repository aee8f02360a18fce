// Reading a ZIP archive's central directory (PKWARE APPNOTE): the end record, ZIP64 records,
// data in front of the archive, and every entry's header with its extra fields. Not thread-safe:
// uses the caller's ArchiveSource.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "src/archive/archive_source.h"

namespace launcher::archive {

struct ZipEntry {
  std::string name;                  // decoded to UTF-8
  std::uint16_t flags = 0;           // general-purpose bits; bit 0: encrypted, bit 11: UTF-8 name
  std::uint16_t method = 0;          // compression method as stored
  std::uint16_t made_by = 0;         // "version made by"; its high byte names the host system
  std::uint32_t crc32 = 0;           // of the decompressed data
  std::uint64_t compressed_size = 0;
  std::uint64_t header_offset = 0;   // of the local header, shifted by any data in front
  std::uint32_t external_attributes = 0;

  bool encrypted() const;
  // The owner/group/other permission bits when the archive was made on Unix and says them.
  std::uint32_t unix_permissions() const;
};

// The entries in directory order, or "invalid Zip archive: " / "unsupported Zip archive: " with
// a reason, "failed to fill whole buffer", or a system error text.
std::expected<std::vector<ZipEntry>, std::string> read_zip_directory(ArchiveSource& source);

}  // namespace launcher::archive
