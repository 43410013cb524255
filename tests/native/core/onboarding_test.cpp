// The onboarding marker: its presence decides the first window, finishing never quits, and
// a reset deletes a file only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "core/calls.hpp"
#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"
#include "main/onboarding_marker.hpp"
#include "main/windows.hpp"

namespace pebblo::testing {
namespace {

namespace fs = std::filesystem;

// What is at the marker path before the command runs.
enum class Before { nothing, no_data_folder, file_1, file_other, file_empty, folder, below_regular_file, no_path };

// Each row puts the marker path into one starting state inside a temporary folder, sends
// finish_onboarding or reset_onboarding through dispatch_command, and compares the platform log,
// is_onboarding_done before and after, and what is left on disk. MarkerTest makes a folder for
// each row and removes it afterwards, so rows cannot affect one another. Two further tests cover
// the onboarding window being destroyed after the command, and how the marker path is formed.
struct MarkerCase {
  const char* what;
  Before before;
  const char* command;
  bool onboarding_exists;
  bool done_before;
  bool done_after;
  std::optional<std::string> content_after;  // file content, none when no regular file is there
  bool folder_after;                         // a folder named .onboarding_done is there
  std::vector<std::string> log;
};

// GoogleTest picks this up by argument-dependent lookup and names a failing row by its sentence.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.what; }

// A file that cannot be opened reads as an empty string, just like an empty file, so the caller
// first checks that a regular file is there.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MarkerTest : public ::testing::TestWithParam<MarkerCase> {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp overwrites the six X's with
    // the name it chose.
    char name[] = "/tmp/pebblo-marker-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    m_root = name;
  }
  void TearDown() override { fs::remove_all(m_root); }
  fs::path m_root;
};

// The order is part of the expectation: the shadow goes off before the pet is shown, and focus
// comes last.
const std::vector<std::string> kFinishLog = {"close onboarding", "shadow pet off", "show pet", "focus pet"};
// With the onboarding window already gone no close is logged, and the pet is still shown and
// focused.
const std::vector<std::string> kFinishWithoutOnboarding = {"shadow pet off", "show pet", "focus pet"};

TEST_P(MarkerTest, Holds) {
  const MarkerCase& c = GetParam();
  FakePlatform platform;
  if (!c.onboarding_exists) platform.windows.erase("onboarding");
  fs::path data = m_root / "com.pebblo.app";
  switch (c.before) {
    case Before::nothing: fs::create_directories(data); break;
    // None of these three levels exists, so finishing has to create the parents too.
    case Before::no_data_folder: data = m_root / "deeper" / "still" / "com.pebblo.app"; break;
    // The temporary stream closes at the end of its statement, so the content is on disk before
    // the command runs.
    case Before::file_1: fs::create_directories(data); std::ofstream(data / ".onboarding_done") << "1"; break;
    case Before::file_other: fs::create_directories(data); std::ofstream(data / ".onboarding_done") << "yes\n"; break;
    // Opening the stream is enough to create a file of zero bytes.
    case Before::file_empty: fs::create_directories(data); std::ofstream(data / ".onboarding_done"); break;
    case Before::folder: fs::create_directories(data / ".onboarding_done"); break;
    case Before::below_regular_file:
      // "not a directory" for every step, which also stands in for access denied: tests run as root.
      std::ofstream(m_root / "plain-file") << "x";
      // The parent is a regular file, so no folder or marker can be created below it.
      data = m_root / "plain-file" / "com.pebblo.app";
      break;
    case Before::no_path: break;
  }
  // In the no_path case data_dir keeps its default, so the platform has no folder to offer.
  if (c.before != Before::no_path) platform.data_dir = data;
  const fs::path marker = data / ".onboarding_done";

  EXPECT_EQ(is_onboarding_done(platform), c.done_before);
  AppContext app = build_app_context();
  Context ctx{platform, app};
  auto answer = std::make_shared<Answer>();
  ASSERT_TRUE(dispatch_command(ctx, make_call(platform, c.command, json::object(), answer)));
  // The answer is null in each row, also where the marker could not be written: the page is not
  // told of that failure.
  EXPECT_EQ(answer->reply(), json(nullptr)) << answer->text();
  EXPECT_EQ(platform.log(), c.log);
  EXPECT_EQ(is_onboarding_done(platform), c.done_after);
  // With no data folder resolved there is no marker on disk to examine.
  if (c.before == Before::no_path) return;
  if (c.before == Before::no_data_folder && std::string_view(c.command) == "reset_onboarding") {
    // Resetting must not create the folder merely to find that there is nothing to delete in it.
    EXPECT_FALSE(fs::exists(data));
  }
  std::error_code ec;
  // The error_code overloads report a path that cannot be examined instead of throwing, which
  // matters for the row below a regular file.
  EXPECT_EQ(fs::is_directory(marker, ec), c.folder_after);
  if (c.content_after) {
    ASSERT_TRUE(fs::is_regular_file(marker, ec));
    EXPECT_EQ(read(marker), *c.content_after);
    if (std::string_view(c.command) == "finish_onboarding") {
      // Also a marker an older version left readable by everyone.
      EXPECT_EQ(fs::status(marker).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
      // The folders made above take their mode from the umask, so finishing has to narrow one that
      // already exists as well as any it creates: 0700 for the folder, 0600 for the marker.
      EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    }
  } else {
    // Holds both when nothing is there and when a folder has the marker's name; the check of
    // folder_after tells the two apart.
    EXPECT_FALSE(fs::is_regular_file(marker, ec));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Marker, MarkerTest,
    ::testing::Values(
        MarkerCase{"finish with no data folder creates it and writes 1", Before::no_data_folder, "finish_onboarding",
                   true, false, true, "1", false, kFinishLog},
        MarkerCase{"finish with an empty data folder", Before::nothing, "finish_onboarding", true, false, true, "1",
                   false, kFinishLog},
        MarkerCase{"other content counts and is overwritten", Before::file_other, "finish_onboarding", true, true,
                   true, "1", false, kFinishLog},
        MarkerCase{"empty content counts and is overwritten", Before::file_empty, "finish_onboarding", true, true,
                   true, "1", false, kFinishLog},
        MarkerCase{"finish again after onboarding is gone", Before::file_1, "finish_onboarding", false, true, true,
                   "1", false, kFinishWithoutOnboarding},
        MarkerCase{"a folder of that name counts and finish leaves it", Before::folder, "finish_onboarding", true,
                   true, true, std::nullopt, true, kFinishLog},
        MarkerCase{"data folder below a regular file: still closes and shows the pet", Before::below_regular_file,
                   "finish_onboarding", true, false, false, std::nullopt, false, kFinishLog},
        MarkerCase{"no data folder to resolve: still closes and shows the pet", Before::no_path,
                   "finish_onboarding", true, false, false, std::nullopt, false, kFinishLog},
        MarkerCase{"reset deletes the file", Before::file_1, "reset_onboarding", true, true, false, std::nullopt,
                   false, {}},
        MarkerCase{"reset with no marker changes nothing", Before::nothing, "reset_onboarding", true, false, false,
                   std::nullopt, false, {}},
        MarkerCase{"reset with no data folder creates none", Before::no_data_folder, "reset_onboarding", true, false,
                   false, std::nullopt, false, {}},
        MarkerCase{"a folder of that name survives reset", Before::folder, "reset_onboarding", true, true, true,
                   std::nullopt, true, {}},
        MarkerCase{"reset below a regular file", Before::below_regular_file, "reset_onboarding", true, false, false,
                   std::nullopt, false, {}}));

// The close lands after the command, as the shell defers it: by then the pet must be on
// screen, or the destroy rule would end the program the user just finished setting up.
TEST(FinishOnboarding, NeverEndsTheProgram) {
  FakePlatform platform;
  AppContext app = build_app_context();
  Context ctx{platform, app};
  auto answer = std::make_shared<Answer>();
  ASSERT_TRUE(dispatch_command(ctx, make_call(platform, "finish_onboarding", json::object(), answer, "onboarding")));
  // The test plays the shell's part: it removes the window first and then reports it destroyed, so
  // the handler runs with onboarding already gone.
  platform.windows.erase("onboarding");
  EXPECT_NO_THROW(handle_window_event(platform, "onboarding", WindowEvent::destroyed));
  EXPECT_TRUE(platform.windows["pet"].visible);
  EXPECT_TRUE(platform.windows["pet"].focused);
}

TEST(MarkerPath, IsTheDotFileInTheDataFolder) {
  FakePlatform platform;
  // Without a data folder the result is no path at all, not a bare file name that would resolve
  // against the working directory.
  EXPECT_EQ(onboarding_marker_path(platform), std::nullopt);
  // The path is only put together here; the test creates no such folder.
  platform.data_dir = "/home/u/.local/share/com.pebblo.app";
  EXPECT_EQ(onboarding_marker_path(platform), fs::path("/home/u/.local/share/com.pebblo.app/.onboarding_done"));
}

}  // namespace
}  // namespace pebblo::testing
