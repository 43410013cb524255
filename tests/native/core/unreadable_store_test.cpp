// The copy of a stored value the pages could not read: whole, the user's alone, and never
// written over, whether the same value comes again or another one meets its name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/unreadable_store.hpp"

namespace pebblo {
namespace {

namespace fs = std::filesystem;

class UnreadableStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pebblo-aside-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { fs::remove_all(root); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static unsigned mode(const fs::path& p) {
    struct stat info {};
    return lstat(p.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  fs::path root;
};

TEST_F(UnreadableStore, TheValueGoesWholeToAPrivateFileThatTheSameValueFindsAgain) {
  // A raw brace, a byte-order mark and a NUL: nothing of the text is read or changed.
  const std::string text = std::string("\xEF\xBB\xBF{\"state\":\"x\"\0}", 17) + std::string(200'000, 'x');
  const mode_t previous = umask(0);
  auto first = set_aside_unreadable_store(root, text);
  umask(previous);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->parent_path(), root);
  EXPECT_TRUE(first->filename().string().starts_with("pebblo-store-unreadable-"));
  EXPECT_EQ(first->extension(), ".txt");
  EXPECT_EQ(read(*first), text);
  EXPECT_EQ(mode(*first), 0600u);

  auto again = set_aside_unreadable_store(root, text);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(UnreadableStore, ANameHeldByAnythingElseIsLeftAsItIs) {
  const std::string text = "{";
  auto probe = set_aside_unreadable_store(root, text);
  ASSERT_TRUE(probe);
  const fs::path name = *probe;
  const std::string stem = name.stem().string();
  fs::remove(name);

  // Another content, then a link to a file of the user's, under the names this text would take.
  write(name, "其他内容");
  write(root / "victim", "{");
  fs::create_symlink(root / "victim", root / (stem + "-2.txt"));
  auto placed = set_aside_unreadable_store(root, text);
  ASSERT_TRUE(placed) << placed.error().message;
  EXPECT_EQ(*placed, root / (stem + "-3.txt"));
  EXPECT_EQ(read(*placed), "{");
  EXPECT_EQ(read(name), "其他内容");
  EXPECT_TRUE(fs::is_symlink(root / (stem + "-2.txt")));
}

TEST_F(UnreadableStore, AFolderThatIsNotThereIsAnErrorInChinese) {
  auto missing = set_aside_unreadable_store(root / "gone", "{");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "无法另存无法读取的数据：No such file or directory");
}

}  // namespace
}  // namespace pebblo
