/*
 * Helpers the updater tests share: scratch folders, whole-file reads and writes, shell commands,
 * seeded pseudo-random bytes, base64 through OpenSSL, and minisign key pairs and signatures made
 * by running the minisign tool. MinisignKeyPair runs every command through run_tool, with each
 * path quoted by shell_quoted. It hands keys and signatures over through base64_of, the form the
 * updater's settings and feeds take. A failure that would leave a test without its folder, key,
 * signature or scratch file throws std::runtime_error.
 */
#include "tests/plugins/updater_test_support.h"

#include <openssl/evp.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace torvi::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvi-updater-test-XXXXXX").string();
  // mkdtemp replaces the six X's in `pattern` in place and creates the folder with mode 0700, so
  // `pattern` then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // A test may have taken the write permission away; give it back so the folder can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  // Errors are ignored so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file gives an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // trunc makes a shorter write replace older content rather than overlay it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // A quote ends the quoted text, adds an escaped quote and reopens, so it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

ToolRun run_tool(const std::string& command) {
  ToolRun run;
  // 2>&1 puts standard error into `output` too; a failed popen returns status -1 and no output.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
  int status = ::pclose(pipe);
  // A tool ended by a signal gives -1, the same as one that never ran.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // Only the low 8 bits of each 32-bit draw are used, and the same seed gives the same bytes on
  // every run.
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

framework::system::ScratchFile scratch_with(std::string_view bytes) {
  auto file = framework::system::ScratchFile::create();
  if (!file) throw std::runtime_error(file.error());
  auto stored = file->append({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!stored) throw std::runtime_error(stored.error());
  return std::move(*file);
}

std::string base64_of(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters per started group of 3 bytes, plus a NUL. For 5 bytes that
  // is 4 * 2 + 1 = 9, and the 8 it reports are kept.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string bytes_of_base64(std::string_view text) {
  // Room for 3 bytes per 4 characters, plus slack.
  std::string out(3 * (text.size() / 4) + 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                               reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) throw std::runtime_error("not base64");
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  // A 4-character text ending in "==" decodes to 3 bytes, of which 1 is kept.
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

MinisignKeyPair::MinisignKeyPair(const std::filesystem::path& folder, const std::string& name)
    : public_key_(folder / (name + ".pub")), secret_key_(folder / (name + ".key")) {
  // -W makes a key without a password, so signing later needs no prompt.
  auto made = run_tool("minisign -G -W -p " + shell_quoted(public_key_) + " -s " + shell_quoted(secret_key_));
  if (made.status != 0) throw std::runtime_error("minisign -G failed: " + made.output);
}

std::string MinisignKeyPair::pubkey() const { return base64_of(read_file(public_key_)); }

std::string MinisignKeyPair::sign(const std::filesystem::path& file, bool legacy,
                                  const std::string& trusted_comment) const {
  auto signature = file.string() + ".minisig";
  auto signed_ = run_tool("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quoted(secret_key_) + " -t " +
                          shell_quoted(trusted_comment) + " -x " + shell_quoted(signature) + " -m " + shell_quoted(file));
  if (signed_.status != 0) throw std::runtime_error("minisign -S failed: " + signed_.output);
  // The whole signature file, comment lines included, comes back as base64.
  return base64_of(read_file(signature));
}

}  // namespace torvi::testing
