/*
 * Puts a downloaded update in place of the running executable. install_on_linux reads the
 * download's first bytes to pick its kind. It then lets replace_file call back with a byte sink,
 * and the callback streams either the whole file or the first ELF member of the tar.gz archive
 * into that sink. The kind is decided before replace_file is entered, so a download in an unknown
 * format fails without touching the executable.
 */
#include "framework/plugins/updater/linux_install.h"

#include <algorithm>
#include <array>
#include <vector>

#include "framework/plugins/updater/install_texts.h"
#include "framework/plugins/updater/tar_gz.h"
#include "framework/system/replace_file.h"

namespace framework::plugins::updater {
namespace {

constexpr std::array<std::uint8_t, 4> k_elf_magic = {0x7F, 'E', 'L', 'F'};
constexpr std::array<std::uint8_t, 2> k_gzip_magic = {0x1F, 0x8B};
constexpr unsigned k_executable_mode = 0755;
// 64 KiB, the buffer size for copying a plain executable.
constexpr std::size_t k_piece = 1 << 16;

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
  return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Reads the scratch file from its start, piece by piece.
PieceReader reader_of(const system::ScratchFile& file) {
  // The reader captures the file by reference, so it must not outlive the file. Each read advances
  // the offset by the bytes it got, and a read that returns 0 marks the end of the file.
  return [&file, offset = std::uint64_t{0}](std::span<std::uint8_t> buffer) mutable
             -> std::expected<std::size_t, std::string> {
    auto got = file.read_at(offset, buffer);
    if (got) offset += *got;
    return got;
  };
}

std::expected<void, std::string> copy_whole(const system::ScratchFile& file, const system::ByteSink& write) {
  auto read = reader_of(file);
  std::vector<std::uint8_t> buffer(k_piece);
  while (true) {
    auto got = read(buffer);
    if (!got) return std::unexpected(got.error());
    // Zero bytes means the end of the download: the whole file has been written.
    if (*got == 0) return {};
    if (auto written = write(std::span(buffer.data(), *got)); !written) return written;
  }
}

std::expected<void, std::string> copy_from_archive(const system::ScratchFile& file, const system::ByteSink& write) {
  auto found = copy_first_member_starting_with(reader_of(file), k_elf_magic, write);
  if (!found) return std::unexpected(found.error());
  // found is false when the archive holds no member starting with the ELF magic, which is not a
  // read error but its own failure text.
  if (!*found) return std::unexpected(std::string(k_binary_not_found));
  return {};
}

}  // namespace

std::expected<LinuxUpdateKind, std::string> linux_update_kind(std::span<const std::uint8_t> first_bytes) {
  if (starts_with(first_bytes, k_elf_magic)) return LinuxUpdateKind::Executable;
  if (starts_with(first_bytes, k_gzip_magic)) return LinuxUpdateKind::TarGz;
  return std::unexpected(std::string(k_invalid_binary_format));
}

std::expected<void, std::string> install_on_linux(const system::ScratchFile& download,
                                                  const std::filesystem::path& executable) {
  if (!executable.is_absolute()) return std::unexpected(std::string("the running launcher's path is not known"));
  // The buffer is sized for the longer magic. A download shorter than 4 bytes can still pass as
  // gzip, since only got bytes are checked, but one shorter than 2 bytes fails as an invalid
  // format.
  std::array<std::uint8_t, k_elf_magic.size()> first{};
  auto got = download.read_at(0, first);
  if (!got) return std::unexpected(got.error());
  auto kind = linux_update_kind(std::span(first.data(), *got));
  if (!kind) return std::unexpected(kind.error());
  // The new file gets mode 0755 so that the replacement stays executable.
  return system::replace_file(executable, k_executable_mode, [&](const system::ByteSink& write) {
    return *kind == LinuxUpdateKind::Executable ? copy_whole(download, write) : copy_from_archive(download, write);
  });
}

}  // namespace framework::plugins::updater
