/*
 * Prepares and stores a downloaded installer. The expected hash and the file name are reduced to
 * strict forms, while the body is hashed and copied into memory blocks as it arrives. The order of
 * calls matters: all appends come first, then one digest, and after that the blocks are written
 * out through a replaced file. Writing reads only the blocks, so it does not depend on the hash
 * state.
 */
#include "updater/installer_file.hpp"

#include "platform/replace_file.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pebblo::updater {

namespace {

// Unicode's White_Space characters, which the hash may be wrapped in.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `text[i]` and its length in bytes; a stray byte reads as itself.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  // The lead byte gives the length; a continuation byte (0x80 to 0xBF) in this place counts as one
  // stray byte.
  const std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (length == 1 || i + length > text.size()) return {b, 1};
  // Keeps the lead byte's payload bits. For E3 80 80 the length is 3, the mask 0x3F >> 2 is 0x0F,
  // and 3 shifted twice by six bits gives U+3000.
  char32_t c = b & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return {c, length};
}

// The code point ending at `text[end - 1]`.
std::pair<char32_t, std::size_t> code_point_before(std::string_view text, std::size_t end) {
  // Steps back over continuation bytes, at most three, to where the sequence should start. `end`
  // must be above 0.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto [c, length] = code_point_at(text, start);
  // The sequence found does not end exactly at `end`, so the last byte is taken alone and trimming
  // cannot cut into a neighbouring character.
  if (start + length != end) return {static_cast<unsigned char>(text[end - 1]), 1};
  return {c, length};
}


}  // namespace

std::optional<std::string> normalise_sha256(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    auto [c, length] = code_point_at(text, begin);
    if (!is_unicode_space(c)) break;
    begin += length;
  }
  while (end > begin) {
    auto [c, length] = code_point_before(text, end);
    if (!is_unicode_space(c)) break;
    end -= length;
  }
  std::string digits;
  for (char c : text.substr(begin, end - begin)) {
    // Only the plain blank is dropped inside; a tab or a no-break space there stays and fails the
    // checks below.
    if (c == ' ') continue;
    digits += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (digits.size() != 64) return std::nullopt;
  for (char c : digits)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  return digits;
}

std::string sanitize_file_name(std::string_view text) {
  std::string out;
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_')
      out += c;
  return out;
}

std::string installer_file_name(const url::Url& address, std::string_view version) {
  // An opaque path has no segments to take a name from, so it falls through to the version-based
  // name, as an empty path does.
  const std::string last = address.has_opaque_path || address.path.empty() ? std::string() : address.path.back();
  std::string name = sanitize_file_name(last);
  // "." and ".." would name the folder itself or its parent.
  if (!name.empty() && name != "." && name != "..") return name;
  return "nibbo-setup-" + sanitize_file_name(version) + ".exe";
}

struct InstallerBody::Hash {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Hash() { EVP_MD_CTX_free(ctx); }
};

InstallerBody::InstallerBody() : m_hash(std::make_unique<Hash>()) {
  if (!m_hash->ctx || EVP_DigestInit_ex(m_hash->ctx, EVP_sha256(), nullptr) != 1) std::abort();
}

// Defined here because unique_ptr needs the complete Hash type to delete it.
InstallerBody::~InstallerBody() = default;

void InstallerBody::append(std::string_view bytes) {
  EVP_DigestUpdate(m_hash->ctx, bytes.data(), bytes.size());
  m_size += bytes.size();
  while (!bytes.empty()) {
    // `m_last_used` starts at kBlockSize with no block present, so the first byte allocates one.
    // Appending 5 MiB to an empty body fills a 4 MiB block and leaves `m_last_used` at 1 MiB in a
    // second.
    if (m_last_used == kBlockSize) {
      m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
      m_last_used = 0;
    }
    const std::size_t n = std::min(bytes.size(), kBlockSize - m_last_used);
    std::memcpy(m_blocks.back().get() + m_last_used, bytes.data(), n);
    m_last_used += n;
    bytes.remove_prefix(n);
  }
}

std::string InstallerBody::digest() {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finalises the context, so neither append nor a second digest may follow.
  EVP_DigestFinal_ex(m_hash->ctx, sum, &length);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[sum[i] >> 4];
    out += kHex[sum[i] & 0xF];
  }
  return out;
}

result<void> InstallerBody::write_to(int fd) const {
  for (std::size_t b = 0; b < m_blocks.size(); ++b) {
    const char* data = m_blocks[b].get();
    // Every block but the last is full.
    std::size_t left = b + 1 == m_blocks.size() ? m_last_used : kBlockSize;
    while (left > 0) {
      // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
      // interrupted call is repeated.
      const ssize_t n = ::write(fd, data, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return error{errno, std::strerror(errno)};
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  return {};
}

result<void> save_installer(const FolderHandle& folder, const std::string& name, const InstallerBody& body) {
  // The installer is started as a program, so it needs its execute bit; nobody else gets any.
  auto saved = replace_file(folder.fd(), name, 0700, [&](int fd) { return body.write_to(fd); });
  if (saved) return {};
  const char* prefix = saved.error().code == kWriteFailed ? "写入更新包失败：" : "保存更新包失败：";
  return error{saved.error().code, prefix + saved.error().message};
}

}  // namespace pebblo::updater
