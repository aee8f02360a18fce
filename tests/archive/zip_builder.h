// Writes small ZIP archives byte by byte, for the archive shapes that no tool will write: wrong
// signatures, unsafe names, foreign methods, broken extra fields, ZIP64 records, data in front.
// Each record's position is reported so a test can damage exactly one field. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace archive_test {

struct CraftedEntry {
  std::string name;            // stored bytes of the name
  std::string stored;          // the entry's data as stored (compressed already, if so)
  std::uint32_t crc32 = 0;     // as written into both headers
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t made_by = 0x031E;  // Unix, version 3.0
  std::uint32_t external_attributes = 0100644u << 16;
  std::string central_extra;
  std::string local_extra;
  // ZIP64: the 32-bit compressed size and offset fields hold 0xFFFFFFFF and the real values go
  // into a ZIP64 extra field (offset overridable, to test overflow).
  bool zip64_fields = false;
  std::uint64_t zip64_offset_override = 0;
};

struct CraftedArchive {
  std::string prefix;          // bytes in front; the archive's own offsets do not count them
  std::vector<CraftedEntry> entries;
  bool zip64_end = false;      // ZIP64 end record and locator in front of the end record
  std::string comment;
  std::string trailer;         // bytes after the end record and its comment
};

struct BuiltArchive {
  std::string bytes;
  std::vector<std::size_t> local_headers;    // absolute positions in `bytes`
  std::vector<std::size_t> central_headers;
  std::size_t zip64_end = 0;                 // 0 when absent
  std::size_t zip64_locator = 0;
  std::size_t end = 0;
};

// An entry whose stored bytes are `content` as they are (method 0), with the right CRC-32.
CraftedEntry stored_entry(const std::string& name, const std::string& content);
// An entry whose stored bytes are `content` deflated (method 8), with the right CRC-32.
CraftedEntry deflated_entry(const std::string& name, const std::string& content);
std::uint32_t crc32_of(const std::string& content);
// `content` as raw deflate data, made with zlib's compressor.
std::string raw_deflate(const std::string& content);

// An extra field: id, 16-bit length, data.
std::string extra_field(std::uint16_t id, const std::string& data);
// WinZip AES extra field data (7 bytes).
std::string aes_data(std::uint16_t version, const std::string& vendor, std::uint8_t strength, std::uint16_t method);

BuiltArchive build_zip(const CraftedArchive& archive);

void put16(std::string& bytes, std::size_t at, std::uint16_t value);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);
void put64(std::string& bytes, std::size_t at, std::uint64_t value);
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string le64(std::uint64_t value);

}  // namespace archive_test
