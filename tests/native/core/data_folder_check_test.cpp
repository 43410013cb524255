// The data folder check behind the storage notice: each way the folder can stop taking web
// storage writes gives its own problem and notice, and a usable folder none.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/data_folder_check.hpp"

namespace pebblo::testing {
namespace {

namespace fs = std::filesystem;

// What is on disk before the check runs. The last two put a regular file where a folder belongs.
enum class Layout { usable, storage_not_made_yet, missing, file_in_its_place, storage_is_a_file };

struct FolderCase {
  const char* what;
  Layout layout;
  std::uint64_t margin;
  std::optional<DataFolderProblem> problem;
  const char* notice;  // the start of the notice; "" when there is none
};

// GoogleTest finds this by argument-dependent lookup and names the failing case with it instead of
// dumping the struct's bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.what; }

class DataFolderCheckTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/pebblo-folder-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_root = name;
  }
  void TearDown() override { fs::remove_all(m_root); }
  fs::path m_root;
};

constexpr std::uint64_t kNone = 0;
// No disk has this many bytes free, so the "full" case holds on any machine without filling one.
constexpr std::uint64_t kMoreThanAnyDisk = UINT64_MAX;

TEST_P(DataFolderCheckTest, Holds) {
  const FolderCase& c = GetParam();
  const fs::path folder = m_root / "com.pebblo.app";
  const fs::path storage = folder / kWebDataFolder / kWebStorageFolder;
  switch (c.layout) {
    // Makes the parents too, so the data folder exists as well.
    case Layout::usable: fs::create_directories(storage); break;
    case Layout::storage_not_made_yet: fs::create_directories(folder); break;
    case Layout::missing: break;
    case Layout::file_in_its_place: std::ofstream(folder) << "x"; break;
    case Layout::storage_is_a_file:
      // The stream does not create folders; without the parent no file would appear and the case
      // would test a missing folder instead.
      fs::create_directories(storage.parent_path());
      std::ofstream(storage) << "x";
      break;
  }
  const auto state = inspect_data_folder(folder, storage, c.margin);
  EXPECT_EQ(state.problem, c.problem);
  // Only the start is compared, because the notice for a full disk goes on with a free-space
  // figure that varies. An empty expected start matches anything, so the else branch below checks
  // that the notice is really empty.
  EXPECT_EQ(state.notice.substr(0, std::string_view(c.notice).size()), c.notice) << state.notice;
  if (c.problem) EXPECT_TRUE(state.notice.ends_with("，之后的更改可能无法保存。")) << state.notice;
  else EXPECT_EQ(state.notice, "");
}

// A missing data folder is a problem, but a missing storage folder inside it is not. The two
// regular-file cases share the reason text and differ in the problem reported and the folder
// named.
INSTANTIATE_TEST_SUITE_P(
    Folders, DataFolderCheckTest,
    ::testing::Values(
        FolderCase{"a usable folder", Layout::usable, kNone, std::nullopt, ""},
        FolderCase{"before WebKit made its folder", Layout::storage_not_made_yet, kNone, std::nullopt, ""},
        FolderCase{"a missing folder", Layout::missing, kNone, DataFolderProblem::not_a_folder,
                   "数据文件夹不可用（No such file or directory）"},
        FolderCase{"a file in its place", Layout::file_in_its_place, kNone, DataFolderProblem::not_a_folder,
                   "数据文件夹不可用（不是文件夹）"},
        FolderCase{"WebKit's storage folder replaced by a file", Layout::storage_is_a_file, kNone,
                   DataFolderProblem::storage_unusable, "网页存储文件夹不可用（不是文件夹）"},
        FolderCase{"less room than the margin", Layout::usable, kMoreThanAnyDisk, DataFolderProblem::full,
                   "存储空间不足：数据所在的磁盘只剩 "}));

}  // namespace
}  // namespace pebblo::testing
