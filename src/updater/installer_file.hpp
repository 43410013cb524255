#pragma once
// The installer's bytes on their way from the network to the update folder.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/url/url.hpp"
#include "updater/update_folder.hpp"

namespace pebblo::updater {

// The expected hash as 64 upper-case hexadecimal digits: Unicode white space trimmed at
// both ends, blanks (U+0020) removed inside, ASCII letters upper-cased.
std::optional<std::string> normalise_sha256(std::string_view text);

// Keeps ASCII letters and digits, "-", "." and "_".
std::string sanitize_file_name(std::string_view text);
// The last path segment as the parser writes it, cleaned; else "nibbo-setup-" + the cleaned
// version + ".exe".
std::string installer_file_name(const url::Url& address, std::string_view version);

// The body in fixed blocks, so memory grows by the body and one block, never by a buffer
// that doubles; hashed as it arrives.
class InstallerBody {
 public:
  InstallerBody();
  ~InstallerBody();
  InstallerBody(const InstallerBody&) = delete;
  InstallerBody& operator=(const InstallerBody&) = delete;

  void append(std::string_view bytes);
  std::uint64_t size() const { return m_size; }
  // 64 upper-case hexadecimal digits of the SHA-256 of everything appended.
  std::string digest();
  // Writes every block to `fd`; the error is the system's.
  result<void> write_to(int fd) const;

 private:
  static constexpr std::size_t kBlockSize = 4 * 1024 * 1024;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  std::size_t m_last_used = kBlockSize;
  std::uint64_t m_size = 0;
  struct Hash;
  std::unique_ptr<Hash> m_hash;
};

// Writes the verified body through replace_file, so an installer of that name is either the
// old one or the whole new one. The error texts are the command's ("保存更新包失败：…",
// "写入更新包失败：…").
result<void> save_installer(const FolderHandle& folder, const std::string& name, const InstallerBody& body);

}  // namespace pebblo::updater
