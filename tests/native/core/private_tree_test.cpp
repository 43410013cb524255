// The data and cache folders: made the user's alone with what they hold, also when an older
// version made them open to everyone, without reaching through a link into what is not the
// program's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/private_folder.hpp"

namespace pebblo::testing {
namespace {

namespace fs = std::filesystem;

// Asks lstat, not stat, so a symlink would report its own mode instead of that of the file it
// points to. A path that is missing fails the check and names itself in the message.
mode_t mode_of(const fs::path& p) {
  struct stat info {};
  EXPECT_EQ(lstat(p.c_str(), &info), 0) << p;
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky:
  // 0100644 comes back as 0644.
  return info.st_mode & 07777;
}

class PrivateTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/pebblo-private-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_root = name;
  }
  void TearDown() override { fs::remove_all(m_root); }
  fs::path m_root;
};

TEST_F(PrivateTreeTest, MissingFoldersAreMadePrivate) {
  const fs::path data = m_root / "share" / "com.pebblo.app";
  // Two levels are missing here, and both must come out as 0700, not just the last one.
  ASSERT_TRUE(make_private_tree(data));
  EXPECT_EQ(mode_of(m_root / "share"), 0700u);
  EXPECT_EQ(mode_of(data), 0700u);
}

TEST_F(PrivateTreeTest, WhatWasMadeOpenBeforeIsTightenedLinkedFoldersAndFilesKeepTheirModes) {
  const fs::path data = m_root / "com.pebblo.app";
  const fs::path storage = data / "webkit" / "localstorage";
  const fs::path outside = m_root / "outside";
  fs::create_directories(storage);
  fs::create_directories(outside);
  std::ofstream(storage / "store.localstorage") << "x";
  // Modes are set by hand because those given at creation depend on the umask of whoever runs the
  // test.
  for (const fs::path& p : {data, data / "webkit", storage, outside}) chmod(p.c_str(), 0755);
  chmod((storage / "store.localstorage").c_str(), 0644);
  chmod(m_root.c_str(), 0755);
  // One link leads to a folder outside the tree and a second one, below, to a file there.
  // Following either would change a mode checked at the end.
  fs::create_directory_symlink(outside, data / "webkit" / "linked");
  std::ofstream(outside / "theirs") << "x";
  chmod((outside / "theirs").c_str(), 0644);
  fs::create_symlink(outside / "theirs", storage / "linked-file");
  std::ofstream(storage / "tool") << "x";
  chmod((storage / "tool").c_str(), 0755);

  ASSERT_TRUE(make_private_tree(data));
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "webkit"), 0700u);
  EXPECT_EQ(mode_of(storage), 0700u);
  EXPECT_EQ(mode_of(storage / "store.localstorage"), 0600u);
  // The owner's bits stay and those of group and others go: 0755 becomes 0700, while the plain
  // file's 0644 becomes 0600.
  EXPECT_EQ(mode_of(storage / "tool"), 0700u);
  EXPECT_EQ(mode_of(outside), 0755u);
  EXPECT_EQ(mode_of(outside / "theirs"), 0644u);
  EXPECT_EQ(mode_of(m_root), 0755u) << "a parent that exists is not the program's to change";
}

TEST_F(PrivateTreeTest, ALinkInPlaceOfTheFolderIsRefused) {
  const fs::path outside = m_root / "outside";
  fs::create_directories(outside);
  chmod(outside.c_str(), 0755);
  fs::create_directory_symlink(outside, m_root / "com.pebblo.app");
  // Here the top folder itself is the link. The call has to fail, and the target must still have
  // the 0755 it was given.
  EXPECT_FALSE(make_private_tree(m_root / "com.pebblo.app"));
  EXPECT_EQ(mode_of(outside), 0755u);
}

}  // namespace
}  // namespace pebblo::testing
