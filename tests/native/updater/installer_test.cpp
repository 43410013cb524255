// open_update_installer and open_download_url: only files inside the update folder and only
// addresses the policy allows are started; and what starting a process really does.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/process.hpp"
#include "updater/harness.hpp"

namespace pebblo::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Installer : public UpdaterTest {
 protected:
  std::shared_ptr<Call> open(const std::string& path) { return call("open_update_installer", json{{"path", path}}); }
  std::vector<std::string> starts() const {
    std::vector<std::string> out;
    for (const auto& line : m_platform.log())
      if (line.starts_with("start_process")) out.push_back(line);
    return out;
  }
};

TEST_F(Installer, StartsOnlyWhatLiesInsideTheUpdateFolder) {
  fs::create_directories(folder());
  fs::permissions(folder(), fs::perms::owner_all);
  fs::create_directories(m_root / "cache" / "com.pebblo.app" / "nibbo-updates-old");
  write_file(folder() / "setup.exe", "#!/bin/sh\n");
  write_file(m_root / "cache" / "com.pebblo.app" / "nibbo-updates-old" / "setup.exe", "x");
  write_file(m_root / "outside.exe", "x");
  fs::create_symlink(m_root / "outside.exe", folder() / "link.exe");

  const fs::path canonical_folder = fs::canonical(folder());
  const struct {
    std::string path;
    std::string outcome;  // "" when it starts
  } cases[] = {
      {(folder() / "setup.exe").string(), ""},
      {(folder() / ".." / "nibbo-updates" / "setup.exe").string(), ""},
      {(folder() / ".." / ".." / ".." / "outside.exe").string(), "安装包不在Nibbo更新目录中，已拦截"},
      {(folder() / "link.exe").string(), "安装包不在Nibbo更新目录中，已拦截"},
      {(folder().parent_path() / "nibbo-updates-old" / "setup.exe").string(), "安装包不在Nibbo更新目录中，已拦截"},
      {(folder() / "gone.exe").string(), "安装包不存在"},
      {"", "安装包不存在"},
  };
  for (const auto& c : cases) {
    m_platform.clear_log();
    auto answer = open(c.path);
    if (c.outcome.empty()) {
      ASSERT_TRUE(answer->resolved()) << c.path << ": " << answer->rejection();
      EXPECT_EQ(starts(), std::vector<std::string>{"start_process " + (canonical_folder / "setup.exe").string()});
    } else {
      EXPECT_EQ(answer->rejection(), c.outcome) << c.path;
      EXPECT_TRUE(starts().empty()) << c.path;
    }
  }
  m_platform.start_failure = "Exec format error";
  EXPECT_EQ(open((folder() / "setup.exe").string())->rejection(), "打开安装包失败：Exec format error");
}

TEST_F(Installer, AnUnsafeOrMissingFolderIsNoPlaceToStartFrom) {
  write_file(m_root / "outside.exe", "x");
  // No folder yet: its place is worked out from the parent, and nothing can be inside it.
  fs::create_directories(*m_platform.cache_folder);
  EXPECT_EQ(open((m_root / "outside.exe").string())->rejection(), "安装包不在Nibbo更新目录中，已拦截");

  fs::create_directories(m_root / "elsewhere");
  write_file(m_root / "elsewhere" / "setup.exe", "x");
  fs::create_directory_symlink(m_root / "elsewhere", folder());
  auto linked = open((folder() / "setup.exe").string());
  EXPECT_TRUE(linked->rejection().starts_with("更新目录无效：")) << linked->rejection();
  fs::remove(folder());

  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms::all);
  write_file(folder() / "setup.exe", "x");
  auto open_to_all = open((folder() / "setup.exe").string());
  EXPECT_TRUE(open_to_all->rejection().starts_with("更新目录无效：")) << open_to_all->rejection();
  EXPECT_TRUE(starts().empty());
}

TEST_F(Installer, DownloadLinksOpenThroughXdgOpenWithTheNormalisedAddress) {
  ASSERT_TRUE(call("open_download_url", json{{"url", "HTTP://Example.COM:80/a/../b"}})->resolved());
  EXPECT_EQ(starts(), std::vector<std::string>{"start_process_on_path xdg-open http://example.com/b"});
  m_platform.clear_log();
  EXPECT_EQ(call("open_download_url", json{{"url", "http://metadata/"}})->rejection(), "下载地址被安全策略拦截");
  m_platform.start_failure = "No such file or directory";
  EXPECT_EQ(call("open_download_url", json{{"url", "https://example.com/"}})->rejection(),
            "打开下载链接失败：No such file or directory");
  EXPECT_EQ(starts().size(), 1u);
}

// The real spawner: a stub records its arguments and sleeps; the start does not wait for it,
// and once it has ended nothing of it is left.
TEST_F(Installer, ASpawnedProgramRunsOnItsOwnAndIsReaped) {
  const fs::path record = m_root / "args";
  const fs::path stub = m_root / "stub.sh";
  write_file(stub, "#!/bin/sh\necho \"$#\" > '" + record.string() + "'\nsleep 1\n");
  fs::permissions(stub, fs::perms::owner_all);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(spawn_detached(stub.string(), {}, false));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  for (int i = 0; i < 50 && read_file(record).empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(read_file(record), "0\n");
  std::this_thread::sleep_for(1500ms);
  // Our own children only: a zombie would still be waitable here.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  const fs::path junk = m_root / "junk.exe";
  write_file(junk, std::string("\x7f\x13\x01\x99 random bytes\n", 18));
  fs::permissions(junk, fs::perms::owner_all);
  auto refused = spawn_detached(junk.string(), {}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Exec format error");
}

// The program keeps what it creates private; a program started for the user (found on the
// path here, as xdg-open is) creates its files as the user's own mask says.
TEST_F(Installer, ASpawnedProgramGetsTheMaskTheProgramWasStartedWith) {
  const fs::path record = m_root / "mask";
  const std::string script = "umask > '" + record.string() + ".new' && mv '" + record.string() + ".new' '" +
                             record.string() + "'";
  const mode_t before = umask(022);
  keep_created_files_private();
  EXPECT_EQ(umask(077), 077u) << "the program's own mask";
  auto started = spawn_detached("sh", {"-c", script}, true);
  for (int i = 0; i < 200 && started && !fs::exists(record); ++i) std::this_thread::sleep_for(50ms);
  umask(before);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(read_file(record), "0022\n");
}

}  // namespace
}  // namespace pebblo::testing
