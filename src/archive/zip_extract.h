// Extracting every entry of a read directory into a folder, one entry at a time, streaming each
// through its decompressor into its file. The first failure ends the run and nothing written
// before it is undone. Not thread-safe: uses the caller's ArchiveSource.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "src/archive/archive_source.h"
#include "src/archive/zip_directory.h"

namespace launcher::archive {

// Success, or the first failure's text: an archive reason ("invalid Zip archive: ...",
// "unsupported Zip archive: ..."), "Invalid checksum", "failed to fill whole buffer", a
// decompressor's message, or a system error text.
std::expected<void, std::string> extract_entries(ArchiveSource& source, const std::vector<ZipEntry>& entries,
                                                 const std::string& destination);

}  // namespace launcher::archive
