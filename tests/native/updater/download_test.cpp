// download_app_update: the hash gate before any request, the status and body failures,
// the size cap at its boundary, and what reaches the update folder.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "updater/harness.hpp"

namespace pebblo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// 250 times 1,048,576 bytes, the 250MB of the refusal text.
constexpr std::uint64_t kCap = 262'144'000;

class Download : public UpdaterTest {
 protected:
  // Wraps the record under the argument name the command expects.
  std::shared_ptr<Call> download(const json& info) { return call("download_app_update", json{{"info", info}}); }
};

TEST_F(Download, TheHashIsCheckedBeforeAnyRequest) {
  const std::string body = "installer bytes";
  const std::string hex = sha256_hex(body);
  std::string lower;
  // The cast matters because tolower is undefined for negative values, which a plain char can
  // hold.
  for (char c : hex) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  RawServer server(respond_with(200, body));
  // A missing hash, an empty one, one digit too few, and 64 digits split by a tab. A space inside
  // is accepted further down, so not all white space is treated alike.
  for (json bad : {json(nullptr), json(""), json(hex.substr(1)), json(hex.substr(0, 32) + "\t" + hex.substr(32))}) {
    json info = version_info(server.url("/p.exe"), bad);
    // Removes the field altogether, so this case tests a missing hash, not an explicit null.
    if (bad.is_null()) info.erase("sha256");
    EXPECT_EQ(download(info)->rejection(), "版本信息中的 SHA256 无效") << bad.dump();
  }
  EXPECT_EQ(server.request_count(), 0u);
  // Lower case, a space inside, line breaks around it and ideographic spaces around it all name
  // the same hash; the reply gives it in the one form of sha256_hex.
  for (const std::string& good : {lower, lower.substr(0, 8) + " " + lower.substr(8), "\n" + hex + "\n",
                                   "\xE3\x80\x80" + hex + "\xE3\x80\x80"}) {
    auto answer = download(version_info(server.url("/p.exe"), good));
    ASSERT_TRUE(answer->resolved()) << answer->rejection();
    EXPECT_EQ(answer->reply()["sha256"], hex);
  }
}

TEST_F(Download, FailuresNameTheirStepAndSaveNothing) {
  // No case serves this text, so even a body that arrives whole cannot be saved.
  const std::string hash = sha256_hex("expected");
  const struct {
    RawServer::Script script;
    std::string outcome;  // ends in "…" when only the beginning is fixed
  } cases[] = {
      {respond_with(404, "nope"), "下载更新失败：HTTP 404"},
      {respond_with(200, ""), "下载到的更新包为空"},
      {respond_with(200, "other bytes"),
       "更新包校验失败：SHA256 不匹配\n期望：" + hash + "\n实际：" + sha256_hex("other bytes")},
      {[](Connection& c) {
         // Promises 100 bytes and closes after 40, so the body ends early and the failure belongs
         // to reading, not to the hash.
         if (c.read_request()) c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'));
       },
       "读取更新包失败：…"},
      {respond_with(302, "", "Location: http://metadata/x\r\n"), "下载更新失败：…"},
  };
  for (const auto& c : cases) {
    RawServer server(c.script);
    auto answer = download(version_info(server.url("/p.exe"), hash));
    if (c.outcome.ends_with("…"))
      EXPECT_TRUE(answer->rejection().starts_with(c.outcome.substr(0, c.outcome.size() - 3))) << answer->rejection();
    else
      EXPECT_EQ(answer->rejection(), c.outcome);
    // Checked after every case, so neither a partial file nor a temporary one may stay behind.
    EXPECT_TRUE(folder_entries().empty()) << c.outcome;
  }
  // A record without its address is refused as a bad argument, before the download's own steps
  // begin.
  auto not_a_record = download(json{{"version", "1"}});
  EXPECT_EQ(not_a_record->rejection(),
            "invalid args `info` for command `download_app_update`: missing field `downloadUrl`");
}

TEST_F(Download, SavesIntoAPrivateFolderAndReplacesTheSameName) {
  // The second round writes over the first. The lengths differ, so stale content would show in the
  // comparison.
  for (const std::string body : {"first body", "second, longer body"}) {
    RawServer server(respond_with(200, body));
    // The name comes from the last part of the path: the query is dropped and the percent sign
    // removed, not decoded, so Setup%20v2.exe becomes Setup20v2.exe.
    auto answer = download(version_info(server.url("/dl/Setup%20v2.exe?x=1"), sha256_hex(body)));
    ASSERT_TRUE(answer->resolved()) << answer->rejection();
    const fs::path path = folder() / "Setup20v2.exe";
    EXPECT_EQ(answer->reply().dump(), json({{"path", path.string()},
                                            {"fileName", "Setup20v2.exe"},
                                            {"sha256", sha256_hex(body)},
                                            {"size", body.size()}})
                                          .dump());
    EXPECT_EQ(read_file(path), body);
  }
  struct stat info {};
  ASSERT_EQ(stat(folder().c_str(), &info), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so this means exactly
  // owner-only access.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(stat((folder() / "Setup20v2.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, geteuid());
  // Two downloads leave one entry: no temporary file and no numbered copy.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"Setup20v2.exe"});
}

TEST_F(Download, UnsafeFoldersAreRefusedAndPlantedLinksReplaced) {
  const std::string body = "bytes";
  RawServer server(respond_with(200, body));
  const json info = version_info(server.url("/p.exe"), sha256_hex(body));
  // Creates the parent only, so that each case below can put its own thing where the update folder
  // belongs.
  fs::create_directories(*m_platform.cache_folder);

  fs::create_directories(m_root / "elsewhere");
  // A link in place of the folder must be refused, not followed, even though it leads to a usable
  // directory.
  fs::create_directory_symlink(m_root / "elsewhere", folder());
  auto linked = download(info);
  EXPECT_TRUE(linked->rejection().starts_with("创建更新目录失败：")) << linked->rejection();
  EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
  // Removes the link itself; the directory it points to stays.
  fs::remove(folder());

  fs::create_directory(folder());
  // Others could write here and swap the installer, so the existing folder is refused, not
  // tightened.
  fs::permissions(folder(), fs::perms::all);
  auto open_to_all = download(info);
  EXPECT_TRUE(open_to_all->rejection().starts_with("创建更新目录失败：")) << open_to_all->rejection();
  EXPECT_TRUE(folder_entries().empty());
  fs::permissions(folder(), fs::perms::owner_all);

  if (geteuid() == 0) {  // only root can hand the folder to somebody else
    ASSERT_EQ(chown(folder().c_str(), 65534, 65534), 0);
    auto foreign = download(info);
    EXPECT_TRUE(foreign->rejection().starts_with("创建更新目录失败：")) << foreign->rejection();
    ASSERT_EQ(chown(folder().c_str(), 0, 0), 0);
  }

  const fs::path victim = m_root / "victim";
  write_file(victim, "keep me");
  // Unlike a linked folder, a link at the file's own name is no reason to refuse. It is replaced
  // by a regular file, and what it pointed to keeps its content; writing through it would
  // overwrite the victim.
  fs::create_symlink(victim, folder() / "p.exe");
  ASSERT_TRUE(download(info)->resolved());
  EXPECT_FALSE(fs::is_symlink(folder() / "p.exe"));
  EXPECT_EQ(read_file(folder() / "p.exe"), body);
  EXPECT_EQ(read_file(victim), "keep me");
}

TEST_F(Download, AWriteFailureLeavesTheEarlierInstaller) {
  const std::string old_body = "old installer";
  RawServer first(respond_with(200, old_body));
  // Has to succeed first, so that there is an earlier installer to lose.
  ASSERT_TRUE(download(version_info(first.url("/p.exe"), sha256_hex(old_body)))->resolved());

  const std::string new_body(64 * 1024, 'n');
  RawServer second(respond_with(200, new_body));
  // A file-size limit makes the write fail for real; the signal it raises is ignored.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
  // again. The body of 64 KB is far above it, so the write stops partway.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto answer = download(version_info(second.url("/p.exe"), sha256_hex(new_body)));
  // Restored before the checks, because the limit covers every file this process writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_TRUE(answer->rejection().starts_with("写入更新包失败：")) << answer->rejection();
  // The unfinished file is gone and the old one is whole, so the new bytes never went into the
  // final name directly.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"p.exe"});
  EXPECT_EQ(read_file(folder() / "p.exe"), old_body);
}

// The bytes of a large body, made as they are sent.
std::string block_of(std::uint64_t offset, std::size_t size) {
  std::string block(size, '\0');
  // Each byte depends only on its absolute offset, so the hash and the server get the same body
  // without holding it whole.
  for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<char>(((offset + i) * 2654435761u) >> 24);
  return block;
}

// Without a declared length the body ends when the connection closes, so the receiver learns the
// size only by counting.
RawServer::Script serve_generated(std::uint64_t length, bool declare) {
  return [length, declare](Connection& c) {
    if (!c.read_request()) return;
    c.write(declare ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"
                    : std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"));
    constexpr std::size_t kBlock = 1 << 20;
    // The last block is cut to what remains: kCap is exactly 250 blocks, and kCap + 1 adds a block
    // of one byte.
    for (std::uint64_t sent = 0; sent < length; sent += kBlock)
      c.write(block_of(sent, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length - sent))));
  };
}

TEST_F(Download, TheSizeCapAtItsBoundary) {
  EVP_MD_CTX* hash = EVP_MD_CTX_new();
  EVP_DigestInit_ex(hash, EVP_sha256(), nullptr);
  // Hashes the expected body block by block, so 250 MB never sit in memory at once.
  for (std::uint64_t at = 0; at < kCap; at += 1 << 20) {
    const std::string block = block_of(at, static_cast<std::size_t>(std::min<std::uint64_t>(1 << 20, kCap - at)));
    EVP_DigestUpdate(hash, block.data(), block.size());
  }
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(hash, sum, &length);
  EVP_MD_CTX_free(hash);
  std::string expected;
  // High half of the byte first, in upper case: 0x3F becomes "3F".
  for (unsigned int i = 0; i < length; ++i) expected += {"0123456789ABCDEF"[sum[i] >> 4], "0123456789ABCDEF"[sum[i] & 0xF]};

  RawServer exact(serve_generated(kCap, false), nullptr, 4, std::chrono::seconds(120));
  // Exactly at the cap is still allowed.
  auto saved = download(version_info(exact.url("/big.bin"), expected));
  ASSERT_TRUE(saved->resolved()) << saved->rejection();
  EXPECT_EQ(saved->reply()["size"], kCap);
  EXPECT_EQ(fs::file_size(folder() / "big.bin"), kCap);
  // Leaves the folder empty, so the last check can show that the two refused downloads saved
  // nothing.
  fs::remove(folder() / "big.bin");

  // One byte more, with no length declared. The hash would not match either, so the text shows
  // that the cap is reported first.
  RawServer over(serve_generated(kCap + 1, false), nullptr, 4, std::chrono::seconds(120));
  EXPECT_EQ(download(version_info(over.url("/big.bin"), expected))->rejection(), "更新包超过 250MB，已取消保存");
  RawServer declared([](Connection& c) {
    if (!c.read_request()) return;
    c.write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kCap + 1) + "\r\n\r\n");
    c.pause(5s);  // no body byte before the refusal
  });
  // The server stays silent for five seconds after its headers. A refusal within three must
  // therefore rest on the declared length alone.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(download(version_info(declared.url("/big.bin"), expected))->rejection(), "更新包超过 250MB，已取消保存");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_TRUE(folder_entries().empty());
}

}  // namespace
}  // namespace pebblo::testing
