// The page's archive commands: extracting a ZIP archive into a folder, the SHA-256 of a file,
// and removing one file. Each acts only on the paths it is given, keeps nothing between calls
// and answers every failure as one text: a fixed prefix naming the failed step, then the
// underlying error's text; a path holding a NUL byte fails with the system's invalid-argument
// text, never acting on the path cut short. Synchronous; the host runs them on its main thread.
// They share no state, so calls on different paths are safe for concurrent use.
#pragma once

#include <expected>
#include <string>

namespace launcher {

// Extracts every entry of the archive at `zip_path` into `dest_path`, creating folders as the
// entries need them. On failure, what was extracted before it stays on disk. Errors begin with
// "Failed to open zip file: ", "Failed to read zip archive: " or "Failed to extract files: ".
std::expected<void, std::string> unzip_file(const std::string& zip_path, const std::string& dest_path);

// The SHA-256 of any file as 64 lower-case hexadecimal digits, read in 8,192-byte pieces.
// Errors begin with "Error opening zip file: " or "Error reading file: ".
std::expected<std::string, std::string> hash_zip_file(const std::string& zip_path);

// Removes the one file at `file_path`; a folder or a missing file fails with
// "Failed to delete file: " and the system's text.
std::expected<void, std::string> delete_file(const std::string& file_path);

}  // namespace launcher
