// Placing a finished download (and any file written through replace_file): the file at the chosen name is always whole and never readable
// by anybody but the user, and a failure leaves nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/replace_file.hpp"

namespace pebblo {
namespace {

namespace fs = std::filesystem;

// Copies a parked file to several kinds of target name inside a fresh temporary folder, and checks
// the content, the permission bits and what else is left in the folder. Each test gets its own
// folder holding just the parked file, which is removed afterwards with everything in it.
class PrivateCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp fills in the X characters in place.
    char pattern[] = "/tmp/pebblo-copy-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    write(root / "parked", "backup text");
  }
  void TearDown() override { fs::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next step reads it.
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Follows links, and gives 0 when the file cannot be read, which no check for 0600 accepts.
  static unsigned mode(const fs::path& p) {
    struct stat info {};
    return stat(p.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  fs::path root;
};

TEST_F(PrivateCopy, NewReplacedAndLinkedNamesAllEndAsPrivateWholeFiles) {
  // With the mask cleared, 0600 can only come from the copy itself. The mask belongs to the whole
  // process, so it is put back at once.
  const mode_t previous = umask(0);
  EXPECT_TRUE(place_private_copy(root / "parked", root / "new.json"));
  umask(previous);
  EXPECT_EQ(read(root / "new.json"), "backup text");
  EXPECT_EQ(mode(root / "new.json"), 0600u);

  write(root / "old.json", "old");
  // The replaced file was readable by others, and its old mode must not carry over.
  fs::permissions(root / "old.json", fs::perms(0644));
  EXPECT_TRUE(place_private_copy(root / "parked", root / "old.json"));
  EXPECT_EQ(read(root / "old.json"), "backup text");
  EXPECT_EQ(mode(root / "old.json"), 0600u);

  // The link itself is replaced by a regular file. Writing through it would have overwritten the
  // victim.
  write(root / "victim", "keep");
  fs::create_symlink(root / "victim", root / "link.json");
  EXPECT_TRUE(place_private_copy(root / "parked", root / "link.json"));
  EXPECT_FALSE(fs::is_symlink(root / "link.json"));
  EXPECT_EQ(read(root / "victim"), "keep");
}

TEST_F(PrivateCopy, FailuresLeaveNothing) {
  EXPECT_FALSE(place_private_copy(root / "missing", root / "a.json"));
  EXPECT_FALSE(place_private_copy(root / "parked", root / "no-such-folder" / "a.json"));
  // The listing would also show an empty target, a leftover temporary file or a newly made folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"parked"});
}

}  // namespace
}  // namespace pebblo
