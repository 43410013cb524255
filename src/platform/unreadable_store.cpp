/*
 * Saves a text to a file named after its hash and returns the path. The loop tries numbered names
 * in turn: one that already holds the text is the answer, one taken by something else is passed
 * over, and the first free one is filled through replace_file. Names are looked up relative to one
 * folder descriptor, which stays open until the single exit at the end.
 */
#include "platform/unreadable_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/replace_file.hpp"

namespace pebblo {

namespace {

constexpr int kMostNames = 100;

// The 64-bit FNV-1a hash. It only picks the name; holds compares the real bytes, so two texts with
// equal hashes still get separate files.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

error failed(int code) { return error{code, std::string("无法另存无法读取的数据：") + std::strerror(code)}; }

// Whether the regular file `name` holds exactly `text`; a link or a folder never does.
bool holds(int folder_fd, const std::string& name, std::string_view text) {
  int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // A different size settles the question without reading. An empty text matches an empty file
  // here, and the loop below does not run.
  bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == text.size();
  std::string buffer(64 * 1024, '\0');
  for (std::size_t at = 0; same && at < text.size();) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the file ended early. If it grew meanwhile, the chunk is longer than what
    // is left of the text and compares unequal.
    if (n <= 0 || text.compare(at, static_cast<std::size_t>(n), buffer.data(), static_cast<std::size_t>(n)) != 0) {
      same = false;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  close(fd);
  return same;
}

}  // namespace

result<std::filesystem::path> set_aside_unreadable_store(const std::filesystem::path& folder, std::string_view text) {
  int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return failed(errno);
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(text)));
  const std::string base = std::string("pebblo-store-unreadable-") + hash;
  // What the caller gets when all the names up to kMostNames are taken by other content.
  result<std::filesystem::path> outcome = failed(EEXIST);
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string name = base + (n > 1 ? "-" + std::to_string(n) : "") + ".txt";
    struct stat info {};
    // Links are not followed, so even a dangling link counts as a taken name.
    if (fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (holds(folder_fd, name, text)) {
        outcome = folder / name;
        break;
      }
      continue;
    }
    if (errno != ENOENT) {
      outcome = failed(errno);
      break;
    }
    auto written = replace_file(folder_fd, name, 0600, [&](int fd) -> result<void> {
      for (std::size_t at = 0; at < text.size();) {
        const ssize_t w = write(fd, text.data() + at, text.size() - at);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return error{errno, std::strerror(errno)};
        at += static_cast<std::size_t>(w);
      }
      return {};
    });
    // From here the error code is the failed step of replace_file, not an errno as in the other
    // failures.
    if (written) outcome = folder / name;
    else outcome = error{written.error().code, "无法另存无法读取的数据：" + written.error().message};
    break;
  }
  close(folder_fd);
  return outcome;
}

}  // namespace pebblo
