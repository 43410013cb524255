// Start-up as the shell sees it: what is registered in which order, what the user sees
// first, the tray and shortcuts, a second launch, and the context that fails to build.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "fake_platform.hpp"
#include "main/app.hpp"
#include "main/app_startup.hpp"

namespace pebblo::testing {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// Gives each test a backend of its own and a data folder under a fresh temporary root. The backend
// keeps two records: steps lists what was registered with it, and fake.log() what was done to
// windows and events. Most checks below compare one of them whole, so an extra or reordered action
// fails as well as a missing one.
struct StartupTest : ::testing::Test {
  void SetUp() override {
    char name[] = "/tmp/pebblo-startup-XXXXXX";
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder.
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    // Just a path so far: the folder is not created, and without the marker in it a test begins as
    // a first start.
    backend.fake.data_dir = root / "com.pebblo.app";
  }
  void TearDown() override { fs::remove_all(root); }
  // Makes the next look at the data folder find onboarding finished. The folder has to be created
  // first, or the stream could not open the file.
  void mark_onboarding_done() {
    fs::create_directories(*backend.fake.data_dir);
    std::ofstream(*backend.fake.data_dir / ".onboarding_done") << "1";
  }
  fs::path root;
  FakeBackend backend;
};

// In the order of registration, which the tests compare as well.
const Lines kShortcutSteps = {"shortcut Ctrl+Space", "shortcut Ctrl+Alt+P", "shortcut Ctrl+T",
                              "shortcut Ctrl+Shift+R", "shortcut Ctrl+Shift+A"};

// Takes the first list by value, so a braced list can be passed and extended without touching the
// shared constant.
Lines concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(StartupTest, RegistersInOrderThenRunsTheLoopWhichCallsSetup) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_app(backend), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // "run" stands before "tray" because the tray and the shortcuts are made by the setup hook,
  // which is called from within the loop. All hooks have to be installed before the loop starts.
  EXPECT_EQ(backend.steps,
            concat({"single_instance", "key_value_store", "notifications", "global_shortcuts", "autostart",
                    "window_event_hook", "command_hook", "setup_hook", "run", "tray"},
                   kShortcutSteps));
  // The arguments handed over with the autostart registration.
  EXPECT_EQ(backend.launch_args, Lines{"--hidden"});
  ASSERT_TRUE(backend.ran_with);
  EXPECT_EQ(backend.ran_with->windows.size(), 6u);
  // Two questions in turn: whether setup ran at all, and whether it succeeded.
  ASSERT_TRUE(backend.setup_result);
  EXPECT_TRUE(backend.setup_result->has_value());
  // First start: onboarding, nothing else.
  EXPECT_EQ(backend.fake.log(), (Lines{"hide dialog", "hide speech", "show onboarding", "focus onboarding"}));
}

TEST_F(StartupTest, MarkerShowsThePetWithoutShadow) {
  mark_onboarding_done();
  // Calls setup directly, without run_app: no hooks, no loop, just what setup itself does.
  ASSERT_TRUE(setup_app(backend).has_value());
  EXPECT_EQ(backend.fake.log(), (Lines{"hide dialog", "hide speech", "shadow pet off", "show pet", "focus pet"}));
}

// The hooks are only good while the loop runs: the dispatcher's context is run_app's own.
TEST_F(StartupTest, InstalledHooksReachTheRulesAndTheDispatcher) {
  // Both flags start as the opposite of what is expected, so a callback or hook that does not run
  // fails the test.
  bool answered = false;
  bool known = true;
  // Runs while run_app is still on the stack, with the context that the hooks refer to still
  // alive.
  backend.during_run = [&] {
    // Setup has already written its lines for the first start; they are dropped so that the log
    // shows just the two hooks.
    backend.fake.clear_log();
    // True says that the close request has been dealt with. The window is hidden in its place, as
    // the log shows.
    EXPECT_TRUE(backend.window_hook("settings", WindowEvent::close_requested));
    Reply reply(backend.fake, [&](result<json> r) { answered = r.has_value(); });
    EXPECT_TRUE(backend.command_hook(CommandCall{"window.hide", json::object(), "dialog", std::move(reply)}));
    Reply unknown(backend.fake, [](result<json>) {});
    // The name is known in lower case at most: with a capital R the hook returns false and leaves
    // the call to others.
    known = backend.command_hook(CommandCall{"Resize_pet", json::object(), "pet", std::move(unknown)});
  };
  EXPECT_EQ(run_app(backend), 0);
  EXPECT_EQ(backend.fake.log(), (Lines{"hide settings", "hide dialog"}));
  EXPECT_TRUE(answered);
  EXPECT_FALSE(known);
}

TEST_F(StartupTest, ContextIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  std::thread::id built_on;
  // Stays 0 unless the build function runs, so the size check below also fails if it was not
  // called.
  std::size_t stack = 0;
  // Measures from inside the build function, since that is the code that has to run on the other
  // thread. The locals can be captured by reference because run_app_with returns after the build
  // is over.
  EXPECT_EQ(run_app_with(backend,
                         [&] {
                           built_on = std::this_thread::get_id();
                           pthread_attr_t attr;
                           // Asks for the attributes of the running thread, a glibc extension. The
                           // attribute object it fills has to be destroyed again.
                           pthread_getattr_np(pthread_self(), &attr);
                           pthread_attr_getstacksize(&attr, &stack);
                           pthread_attr_destroy(&attr);
                           return build_app_context();
                         }),
            0);
  // The loop's thread is the one that called run_app_with; the build must have happened on
  // another.
  EXPECT_NE(built_on, std::this_thread::get_id());
  EXPECT_EQ(stack, 8u * 1024 * 1024);
}

TEST_F(StartupTest, FailingContextEndsWith101AndOneLine) {
  ::testing::internal::CaptureStderr();
  // The message contains a line break on purpose: it must come out as a space, so that the report
  // stays on one line.
  const int code = run_app_with(backend, []() -> AppContext { throw std::runtime_error("bad window\npattern"); });
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_EQ(err,
            "error while running the application: the application context failed during creation: bad window "
            "pattern\n");
  // Nothing after the failed build: no dispatcher, no setup, no event loop.
  EXPECT_EQ(backend.steps, (Lines{"single_instance", "key_value_store", "notifications", "global_shortcuts",
                                  "autostart", "window_event_hook"}));
}

#ifdef PEBBLO_TEST_BUILD
TEST_F(StartupTest, TestSwitchMakesTheRealContextFail) {
  // The environment belongs to the whole process, so the switch is taken back right after the run,
  // before any check, and later tests build their context normally.
  setenv("PEBBLO_TEST_FAIL_CONTEXT", "1", 1);
  ::testing::internal::CaptureStderr();
  const int code = run_app(backend);
  const std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("PEBBLO_TEST_FAIL_CONTEXT");
  EXPECT_EQ(code, 101);
  // One line break in all, and the next check wants it at the very end: exactly one line, whatever
  // its wording.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.back(), '\n');
}
#endif

TEST_F(StartupTest, TrayFailureStopsSetupBeforeTheShortcuts) {
  // Makes the fake refuse the tray. Unlike a shortcut that is taken, this is an error that setup
  // passes on to its caller.
  backend.tray_failure = "no tray";
  auto setup = setup_app(backend);
  ASSERT_FALSE(setup.has_value());
  EXPECT_EQ(setup.error().message, "no tray");
  // The attempt itself is recorded, and no shortcut comes after it.
  EXPECT_EQ(backend.steps, Lines{"tray"});
}

TEST_F(StartupTest, ATakenShortcutIsReportedAndTheOthersStillRegister) {
  // The key is the shortcut as it is registered and the value the reason that appears in the
  // report. One is the first of the five and the other the last, so a stop at the first failure
  // would show.
  backend.shortcut_failures["Ctrl+Space"] = "已被其他程序占用";
  backend.shortcut_failures["Ctrl+Shift+A"] = "BadAccess";
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(setup_app(backend).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "注册快捷键 Ctrl+Space 失败: 已被其他程序占用\n注册快捷键 Ctrl+Shift+A 失败: BadAccess\n");
  // All five attempts are listed, the refused ones included; of these, 5 - 2 = 3 leave a callback
  // behind.
  EXPECT_EQ(backend.steps, concat({"tray"}, kShortcutSteps));
  EXPECT_EQ(backend.shortcuts.size(), 3u);
}

TEST_F(StartupTest, TrayHasItsIdTooltipAndSixRows) {
  ASSERT_TRUE(setup_app(backend).has_value());
  ASSERT_TRUE(backend.tray);
  EXPECT_EQ(backend.tray->id, "pebblo-tray");
  EXPECT_EQ(backend.tray->tooltip, "Pebblo助手 - Nibbo");
  // The left click is kept for showing the pet, so it must not open the menu as well.
  EXPECT_FALSE(backend.tray->menu_on_left_click);
  std::vector<std::pair<std::string, std::string>> rows;
  // The row with neither id nor caption is the separator, which counts as one of the six.
  for (const auto& item : backend.tray->menu) rows.emplace_back(item.id, item.caption);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"show_pet", "显示Pebblo"},
                                                                     {"reset_pet", "重置Pebblo位置"},
                                                                     {"open_dialog", "打开对话"},
                                                                     {"open_settings", "设置"},
                                                                     {"", ""},
                                                                     {"quit", "退出"}}));
}

TEST_F(StartupTest, TrayMenuAndIconActions) {
  ASSERT_TRUE(setup_app(backend).has_value());
  struct {
    const char* item;
    // The complete log for the item, in order: the tab event goes out before the dialog is shown.
    // An empty list means that the id is unknown; ids are compared exactly, so "Quit" and "quit "
    // do nothing.
    Lines log;
  } menu_cases[] = {
      {"show_pet", {"shadow pet off", "show pet", "focus pet"}},
      {"reset_pet", {"shadow pet off", "set_size pet", "set_position pet", "show pet", "focus pet"}},
      {"open_dialog", {R"(emit open-tab "chat")", "set_position dialog", "show dialog", "focus dialog"}},
      {"open_settings", {"show settings", "focus settings"}},
      {"quit", {"request_exit 0"}},
      {"Quit", {}},
      {"quit ", {}},
      {"", {}},
  };
  for (const auto& c : menu_cases) {
    // The cases share one backend and leave their windows changed, so the log is emptied each time
    // to show one action alone.
    backend.fake.clear_log();
    backend.on_menu(c.item);
    EXPECT_EQ(backend.fake.log(), c.log) << c.item;
  }
  // "reset_pet" above: the default size, centred on the pet's 1920x1080 monitor.
  EXPECT_EQ(backend.fake.windows["pet"].size, (PixelSize{180, 220}));
  // (1920 - 180) / 2 = 870 and (1080 - 220) / 2 = 430.
  EXPECT_EQ(backend.fake.windows["pet"].position, (PixelPoint{870, 430}));
  struct {
    TrayIconEvent event;
    bool shows_pet;
  } icon_cases[] = {
      {{TrayIconEventKind::click, MouseButton::left, ButtonState::released}, true},
      {{TrayIconEventKind::click, MouseButton::left, ButtonState::pressed}, false},
      {{TrayIconEventKind::click, MouseButton::right, ButtonState::released}, false},
      {{TrayIconEventKind::click, MouseButton::middle, ButtonState::released}, false},
      {{TrayIconEventKind::double_click, MouseButton::left, ButtonState::released}, false},
      {{TrayIconEventKind::move, MouseButton::left, ButtonState::released}, false},
      {{TrayIconEventKind::enter, MouseButton::left, ButtonState::released}, false},
      {{TrayIconEventKind::leave, MouseButton::left, ButtonState::released}, false},
  };
  // One kind of event counts, the release of the left button as a click. Acting on the press too
  // would show the pet twice for a single click, and a double click is not an action of its own.
  for (const auto& c : icon_cases) {
    backend.fake.clear_log();
    backend.on_icon(c.event);
    const Lines shown = {"shadow pet off", "show pet", "focus pet"};
    EXPECT_EQ(backend.fake.log(), c.shows_pet ? shown : Lines{});
  }
}

TEST_F(StartupTest, ShortcutsActOnThePressOnly) {
  ASSERT_TRUE(setup_app(backend).has_value());
  // A reference into the fake, so changes made here are what the callbacks see.
  auto& windows = backend.fake.windows;
  // Two shortcuts toggle, Ctrl+Alt+P the pet and Ctrl+Space the dialog, so what they do depends on
  // the visibility set here. The other two open a tab and show the dialog even when it is already
  // visible.
  struct {
    const char* shortcut;
    bool pet_visible;
    bool dialog_visible;
    Lines log;
  } cases[] = {
      {"Ctrl+Alt+P", true, false, {"hide pet"}},
      {"Ctrl+Alt+P", false, false, {"show pet", "unminimize pet", "focus pet"}},
      {"Ctrl+Space", true, true, {"hide dialog"}},
      {"Ctrl+Space", true, false, {"set_position dialog", "show dialog", "unminimize dialog", "focus dialog"}},
      {"Ctrl+T", true, false, {R"(emit open-tab "todo")", "show dialog", "focus dialog"}},
      {"Ctrl+Shift+R", true, true, {R"(emit open-tab "todo-add")", "show dialog", "focus dialog"}},
  };
  for (const auto& c : cases) {
    // Set anew for each case, because the case before may have shown or hidden the window.
    windows["pet"].visible = c.pet_visible;
    windows["dialog"].visible = c.dialog_visible;
    backend.fake.clear_log();
    // Does two jobs: it shows that a release does nothing, and it ends the press of the case
    // before. Ctrl+Alt+P comes twice in a row, and without a release between them the second press
    // would pass for a key still held.
    backend.shortcuts.at(c.shortcut)(KeyTransition::release);
    EXPECT_EQ(backend.fake.log(), Lines{}) << c.shortcut << " released";
    backend.shortcuts.at(c.shortcut)(KeyTransition::press);
    EXPECT_EQ(backend.fake.log(), c.log) << c.shortcut;
  }
  // A pet whose visibility cannot be read is taken as hidden.
  backend.shortcuts.at("Ctrl+Alt+P")(KeyTransition::release);
  // The pet really is visible, so a successful read would have hidden it. Showing it proves that
  // the failed read decided.
  windows["pet"].visible = true;
  backend.fake.failing.insert("is_visible pet");
  backend.fake.clear_log();
  backend.shortcuts.at("Ctrl+Alt+P")(KeyTransition::press);
  EXPECT_EQ(backend.fake.log(), (Lines{"show pet", "unminimize pet", "focus pet"}));
  backend.fake.failing.clear();

  // A minimised pet is nowhere on the screen: the toggle brings it back.
  backend.shortcuts.at("Ctrl+Alt+P")(KeyTransition::release);
  // Its visible flag is still set, so it is the minimised state that turns this press from hiding
  // into showing.
  windows["pet"].minimized = true;
  backend.fake.clear_log();
  backend.shortcuts.at("Ctrl+Alt+P")(KeyTransition::press);
  EXPECT_EQ(backend.fake.log(), (Lines{"show pet", "unminimize pet", "focus pet"}));
  EXPECT_FALSE(windows["pet"].minimized);

  backend.shortcuts.at("Ctrl+Alt+P")(KeyTransition::release);
  // With the window gone the press finds nothing to toggle and must pass without an action or a
  // crash.
  windows.erase("pet");
  backend.fake.clear_log();
  backend.shortcuts.at("Ctrl+Alt+P")(KeyTransition::press);
  EXPECT_EQ(backend.fake.log(), Lines{});
}

TEST_F(StartupTest, AHeldShortcutActsOncePerPress) {
  using enum KeyTransition;
  ASSERT_TRUE(setup_app(backend).has_value());
  // The keys are fed in order to a single binding, and actions is how many of them may open the
  // tab. A press acts if nothing is held, and a release ends the hold. In the last case the repeat
  // marks the key as held without acting, the press after it is ignored, the release clears the
  // state and the final press acts: 1.
  struct {
    const char* what;
    std::vector<KeyTransition> keys;
    int actions;
  } cases[] = {
      {"held with auto-repeat", {press, repeat, repeat, release}, 1},
      {"held, repeats seen as presses", {press, press, press, release}, 1},
      {"let go of Ctrl first, then pressed again", {press, release, press}, 2},
      {"a release alone", {release}, 0},
      {"a repeat first", {repeat, press, release, press}, 1},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh registration, with nothing held.
    FakeBackend fresh;
    ASSERT_TRUE(setup_app(fresh).has_value());
    fresh.fake.clear_log();
    for (KeyTransition key : c.keys) fresh.shortcuts.at("Ctrl+T")(key);
    const auto log = fresh.fake.log();
    // Counts one line of the action, since each action writes several.
    EXPECT_EQ(std::count(log.begin(), log.end(), R"(emit open-tab "todo")"), c.actions) << c.what;
  }

  // Each binding keeps its own state: Ctrl+T held does not stop Ctrl+Shift+R.
  backend.fake.clear_log();
  // The fixture's backend has had no key pressed so far. Neither key is released before the
  // checks, so both are held at once.
  backend.shortcuts.at("Ctrl+T")(press);
  backend.shortcuts.at("Ctrl+Shift+R")(press);
  const auto log = backend.fake.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), R"(emit open-tab "todo")"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), R"(emit open-tab "todo-add")"), 1);
}

TEST_F(StartupTest, AShortcutLostAfterAKeyboardChangeIsReportedLikeAFailedRegistration) {
  // Refused at registration, while Ctrl+T below registers well and is lost later. Both ways have
  // to end in the same form of message.
  backend.shortcut_failures["Ctrl+Space"] = "该组合键已被其他程序占用";
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_app(backend).has_value());
  // Plays the part of the backend giving up a shortcut that had worked. The report uses the
  // message of the error and leaves out its code.
  backend.shortcut_lost.at("Ctrl+T")(error{1, "键盘上没有按键 T"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "注册快捷键 Ctrl+Space 失败: 该组合键已被其他程序占用\n注册快捷键 Ctrl+T 失败: 键盘上没有按键 T\n");
}

TEST_F(StartupTest, WithoutThePetWindowTheTrayShowsNothing) {
  ASSERT_TRUE(setup_app(backend).has_value());
  // Removed after setup, so the tray and its callbacks exist and find no pet when they are used.
  backend.fake.windows.erase("pet");
  backend.fake.clear_log();
  backend.on_menu("show_pet");
  // The one icon event that would otherwise show the pet.
  backend.on_icon({TrayIconEventKind::click, MouseButton::left, ButtonState::released});
  EXPECT_EQ(backend.fake.log(), Lines{});
}

TEST_F(StartupTest, SecondLaunchFollowsTheMarker) {
  EXPECT_EQ(run_app(backend), 0);
  backend.fake.clear_log();
  // Calls the callback that run_app registered. With no marker yet the second launch leads to
  // onboarding, and "--hidden" does not keep the window from showing.
  backend.second_launch({"pebblo", "--hidden"}, "/");
  EXPECT_EQ(backend.fake.log(), (Lines{"show onboarding", "focus onboarding"}));

  // Made between two launches of the same running program, so the marker has to be looked up at
  // each launch and not remembered from the start.
  mark_onboarding_done();
  backend.fake.clear_log();
  backend.second_launch({"pebblo"}, "/tmp");
  EXPECT_EQ(backend.fake.log(), (Lines{"shadow pet off", "show pet", "focus pet", R"(emit open-tab "chat")",
                                       "set_position dialog", "show dialog", "focus dialog"}));
}

}  // namespace
}  // namespace pebblo::testing
