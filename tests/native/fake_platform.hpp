/*
 * Implements the platform and shell interfaces in memory, so tests can drive window, command and
 * start-up code without a desktop. In FakePlatform most window operations pass through two
 * helpers: change logs a line and alters the window's record, query reads it without logging, and
 * both turn a missing window or a forced failure into an error. Posted work runs on the thread
 * that calls drain_until, which sleeps until wake_main_impl signals it. FakeBackend holds one
 * FakePlatform and keeps the hooks it is given, so a test can fire them itself.
 */
#pragma once
// A recording stand-in for the desktop: windows are plain records, every operation is
// written to a log ("show pet", "emit open-tab \"todo\""), and any window query can be made
// to fail. Posted work runs when the test drains the queue, as the main loop would.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "main/shell_backend.hpp"
#include "platform/platform.hpp"

namespace pebblo::testing {

// A new window starts hidden and unfocused, with its shadow on; a test that needs one on screen
// must set visible itself.
struct FakeWindow {
  bool visible = false;
  bool focused = false;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool always_on_top = false;
  PixelSize size{100, 100};
  PixelPoint position{0, 0};
  std::string title;
  double scale = 1.0;
};

// What exit_now throws in place of ending the test process.
struct ExitNow {
  // The type does not derive from std::exception, so a handler for that alone lets it pass up to
  // the test.
  int code;
};

// Only the log and the wake flag are guarded by locks. The window records, the failure set and the
// held callbacks are not, so they belong to one thread while tasks are running.
class FakePlatform : public Platform {
 public:
  // The transparent comparator lets find look up a string_view without building a string first.
  std::map<std::string, FakeWindow, std::less<>> windows;
  // The key uses the operation name, which can differ from the log text: "shadow pet off" in the
  // log is made to fail with "set_shadow pet", and "fullscreen" lines with "set_fullscreen".
  std::set<std::string, std::less<>> failing;  // "is_visible speech", "outer_size speech", …
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> cache_folder;
  std::optional<std::string> start_failure;  // what start_process answers, when set
  bool autostart = false;
  std::optional<int> exit_requested;

  FakePlatform() {
    // Any other label behaves as a missing window until a test adds it.
    for (const char* label : {"pet", "onboarding", "dialog", "speech", "settings", "image-preview"})
      windows[label] = FakeWindow{};
  }

  // Returns a copy made under the lock, so the caller can compare it while other threads go on
  // recording.
  std::vector<std::string> log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
  }
  void clear_log() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
  }
  // Runs what other threads posted, waiting until `done` holds or the guard time is up.
  template <class Pred>
  bool drain_until(Pred done, std::chrono::milliseconds guard = std::chrono::seconds(10)) {
    // The deadline is fixed once, so a stream of wakes cannot stretch the wait beyond the guard
    // time.
    const auto until = std::chrono::steady_clock::now() + guard;
    for (;;) {
      // Draining comes before the check, so work already posted can satisfy the condition without
      // any sleep.
      drain();
      if (done()) return true;
      std::unique_lock lock(m_wake_mutex);
      // A wake that arrives after the drain but before this wait is not lost: the flag is already
      // set, and the wait returns at once. False comes back only when the deadline passes with the
      // flag still unset.
      if (!m_wake_cv.wait_until(lock, until, [&] { return m_woken; })) return false;
      // Cleared before the next drain, not after it, so a wake that comes while that drain runs
      // sets the flag again and earns another round.
      m_woken = false;
    }
  }
  // Pages that take nothing in: paced events stay outstanding until `deliver_held`.
  bool hold_deliveries = false;
  void deliver_held() {
    // The list is moved out first because a callback may emit another held event, which would grow
    // the vector being walked. Such a new event waits for the next call.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& delivered : held) delivered();
  }
  // Windows whose next frame has not reached the screen yet: what waits for it runs on `draw`.
  void draw() {
    // Taken out before running, so a callback that waits for a further frame is kept for the next
    // draw.
    auto waiting = std::move(m_waiting_for_frame);
    m_waiting_for_frame.clear();
    for (auto& then : waiting) then();
  }
  // One turn of the main loop's posted work; true when some was left for the next turn.
  bool turn() { return run_posted(); }
  void drain() {
    // Repeats until a turn reports nothing left, so work posted by other posted work runs in the
    // same call.
    while (run_posted()) {
    }
  }

 protected:
  void record(std::string line) {
    std::lock_guard lock(m_mutex);
    m_log.push_back(std::move(line));
  }
  // The pointer leads into the map. Adding other windows leaves it valid, but erasing this label
  // does not.
  FakeWindow* find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }
  bool fails(std::string_view op, std::string_view label) {
    return failing.count(std::string(op) + " " + std::string(label)) > 0;
  }
  // The common shape: no window or a forced failure is an error; otherwise `get` answers.
  template <class T, class Get>
  result<T> query(std::string_view op, std::string_view label, Get get) {
    FakeWindow* w = find(label);
    // Checked ahead of the forced failure, so an erased window reports kNoWindow even when its
    // label is also listed in failing; a forced failure carries code 1.
    if (!w) return error{kNoWindow, "no window " + std::string(label)};
    if (fails(op, label)) return error{1, std::string(op) + " failed"};
    return get(*w);
  }
  template <class Change>
  result<void> change(std::string line, std::string_view op, std::string_view label, Change apply) {
    FakeWindow* w = find(label);
    if (!w) return error{kNoWindow, "no window " + std::string(label)};
    // Recorded between the two checks: a missing window leaves no line, while a forced failure
    // leaves its line but no change. With "hide settings" failing, the log shows the attempt and
    // visible stays as it was.
    record(std::move(line));
    if (fails(op, label)) return error{1, std::string(op) + " failed"};
    apply(*w);
    return {};
  }
  static std::string s(std::string_view v) { return std::string(v); }

  bool has_window_impl(std::string_view label) override { return find(label) != nullptr; }
  result<void> unminimize_impl(std::string_view l) override {
    return change("unminimize " + s(l), "unminimize", l, [](FakeWindow& w) { w.minimized = false; });
  }
  result<void> show_impl(std::string_view l) override {
    return change("show " + s(l), "show", l, [](FakeWindow& w) { w.visible = true; });
  }
  result<void> hide_impl(std::string_view l) override {
    return change("hide " + s(l), "hide", l, [](FakeWindow& w) { w.visible = false; });
  }
  result<void> focus_impl(std::string_view l) override {
    // Focus is not taken from the other windows, so several records can be focused at once.
    return change("focus " + s(l), "focus", l, [](FakeWindow& w) { w.focused = true; });
  }
  result<void> set_shadow_impl(std::string_view l, bool on) override {
    return change("shadow " + s(l) + (on ? " on" : " off"), "set_shadow", l, [on](FakeWindow& w) { w.shadow = on; });
  }
  result<bool> is_visible_impl(std::string_view l) override {
    return query<bool>("is_visible", l, [](FakeWindow& w) { return w.visible; });
  }
  result<bool> is_focused_impl(std::string_view l) override {
    return query<bool>("is_focused", l, [](FakeWindow& w) { return w.focused; });
  }
  result<PixelSize> outer_size_impl(std::string_view l) override {
    return query<PixelSize>("outer_size", l, [](FakeWindow& w) { return w.size; });
  }
  result<PixelSize> inner_size_impl(std::string_view l) override {
    // The fake has no window frame: the inner and outer size are the same field, though each can
    // be made to fail under its own name.
    return query<PixelSize>("inner_size", l, [](FakeWindow& w) { return w.size; });
  }
  result<PixelPoint> outer_position_impl(std::string_view l) override {
    return query<PixelPoint>("outer_position", l, [](FakeWindow& w) { return w.position; });
  }
  result<void> set_size_impl(std::string_view l, PixelSize size) override {
    // The new size is not part of the log line; read it from the window's record. The position
    // below works the same way.
    return change("set_size " + s(l), "set_size", l, [size](FakeWindow& w) { w.size = size; });
  }
  result<void> set_position_impl(std::string_view l, PixelPoint at) override {
    return change("set_position " + s(l), "set_position", l, [at](FakeWindow& w) { w.position = at; });
  }
  result<void> set_always_on_top_impl(std::string_view l, bool on) override {
    // Unlike the shadow line, this one does not say on or off.
    return change("always_on_top " + s(l), "set_always_on_top", l, [on](FakeWindow& w) { w.always_on_top = on; });
  }
  result<bool> is_always_on_top_impl(std::string_view l) override {
    return query<bool>("is_always_on_top", l, [](FakeWindow& w) { return w.always_on_top; });
  }
  result<void> set_fullscreen_impl(std::string_view l, bool on) override {
    return change("fullscreen " + s(l) + (on ? " on" : " off"), "set_fullscreen", l,
                  [on](FakeWindow& w) { w.fullscreen = on; });
  }
  result<bool> is_fullscreen_impl(std::string_view l) override {
    return query<bool>("is_fullscreen", l, [](FakeWindow& w) { return w.fullscreen; });
  }
  result<void> toggle_maximize_impl(std::string_view l) override {
    return change("toggle_maximize " + s(l), "toggle_maximize", l, [](FakeWindow& w) { w.maximized = !w.maximized; });
  }
  result<bool> is_maximized_impl(std::string_view l) override {
    return query<bool>("is_maximized", l, [](FakeWindow& w) { return w.maximized; });
  }
  result<bool> is_minimized_impl(std::string_view l) override {
    return query<bool>("is_minimized", l, [](FakeWindow& w) { return w.minimized; });
  }
  result<double> scale_factor_impl(std::string_view l) override {
    return query<double>("scale_factor", l, [](FakeWindow& w) { return w.scale; });
  }
  result<std::string> title_impl(std::string_view l) override {
    return query<std::string>("title", l, [](FakeWindow& w) { return w.title; });
  }
  result<Monitor> current_monitor_impl(std::string_view l) override {
    // The monitor is fixed and ignores the window's own position and scale, but a missing window
    // is still an error.
    return query<Monitor>("current_monitor", l, [](FakeWindow&) { return Monitor{{0, 0}, {1920, 1080}, 1.0}; });
  }
  // Takes no label and does not consult failing, so it cannot be made to fail.
  result<Monitor> primary_monitor_impl() override { return Monitor{{0, 0}, {1920, 1080}, 1.0}; }
  result<void> start_dragging_impl(std::string_view l) override {
    return change("start_dragging " + s(l), "start_dragging", l, [](FakeWindow&) {});
  }
  // Like the shell, the close lands later: the window stays until the test destroys it.
  result<void> close_impl(std::string_view l) override {
    return change("close " + s(l), "close", l, [](FakeWindow&) {});
  }
  void emit_impl(const std::string& event, const json& payload) override {
    record("emit " + event + " " + payload.dump());
  }
  void emit_tracked_impl(const std::string& event, const json& payload, std::function<void()> delivered) override {
    // The event is logged at once even when deliveries are held; only the callback is put off.
    emit_impl(event, payload);
    if (hold_deliveries)
      m_held.push_back(std::move(delivered));
    else
      delivered();
  }
  void when_drawn_impl(std::string_view label, std::chrono::milliseconds bound, std::function<void()> then) override {
    // The bound is only logged and no timer runs, so the callback waits for draw however long that
    // takes. The label is not checked against the windows.
    record("when_drawn " + s(label) + " " + std::to_string(bound.count()) + " ms");
    m_waiting_for_frame.push_back(std::move(then));
  }
  result<void> emit_to_impl(std::string_view label, const std::string& event, const json& payload) override {
    // A missing target is an error here and leaves no line, whereas a plain emit has no target to
    // check.
    if (!find(label)) return error{kNoWindow, "no window " + s(label)};
    record("emit_to " + s(label) + " " + event + " " + payload.dump());
    return {};
  }
  void wake_main_impl() override {
    {
      // Setting the flag under the lock keeps a wake from slipping in between the waiter's test of
      // the flag and its sleep.
      std::lock_guard lock(m_wake_mutex);
      m_woken = true;
    }
    // Notifies after the lock is released, so the woken thread does not run straight into it.
    m_wake_cv.notify_all();
  }
  std::optional<std::filesystem::path> app_data_dir_impl() override { return data_dir; }
  std::optional<std::filesystem::path> cache_dir_impl() override { return cache_folder; }
  result<void> start_process_impl(const std::string& program, const std::vector<std::string>& args,
                                  bool search_path) override {
    std::string line = std::string(search_path ? "start_process_on_path " : "start_process ") + program;
    // Arguments are joined with single spaces, so one that contains a space looks like two in the
    // log.
    for (const auto& a : args) line += " " + a;
    record(line);
    // Comes after the recording, so a failed start can still be seen in the log.
    if (start_failure) return error{0, *start_failure};
    return {};
  }
  void request_exit_impl(int code) override {
    record("request_exit " + std::to_string(code));
    // Returns to the caller, unlike exit_now_impl, so the code after the request goes on running.
    exit_requested = code;
  }
  [[noreturn]] void exit_now_impl(int code) override {
    // Logged before the throw, so a test that catches ExitNow still finds the line. Throwing also
    // keeps the noreturn promise.
    record("exit_now " + std::to_string(code));
    throw ExitNow{code};
  }
  result<void> autostart_enable_impl() override {
    record("autostart_enable");
    autostart = true;
    return {};
  }
  result<void> autostart_disable_impl() override {
    record("autostart_disable");
    autostart = false;
    return {};
  }
  result<bool> autostart_is_enabled_impl() override { return autostart; }

 private:
  std::vector<std::function<void()>> m_held;  // main thread only, like the pages
  std::vector<std::function<void()>> m_waiting_for_frame;
  // Mutable so that the const log() can lock it.
  mutable std::mutex m_mutex;
  std::vector<std::string> m_log;
  std::mutex m_wake_mutex;
  std::condition_variable m_wake_cv;
  // Guarded by m_wake_mutex. Several wakes before drain_until takes notice count as one, which is
  // enough because a drain empties the whole queue.
  bool m_woken = false;
};

// A shell that records start-up: registrations, hooks, the run, the tray and the shortcuts.
// `run` creates nothing; it calls the setup hook as the real shell does once its loop is ready.
class FakeBackend : public ShellBackend {
 public:
  FakePlatform fake;
  // Holds the calls in order, so a test can check the sequence of start-up; a failed tray or
  // shortcut is listed as well.
  std::vector<std::string> steps;
  std::vector<std::string> launch_args;
  SecondLaunchHook second_launch;
  WindowEventHook window_hook;
  CommandHook command_hook;
  SetupHook setup_hook;
  // Empty means run has not stored a result yet, which differs from a setup hook that ran and
  // returned an error.
  std::optional<result<void>> setup_result;
  std::optional<AppContext> ran_with;  // a copy: run_app's own ends with it
  std::function<void()> during_run;    // what the test does while the loop "runs"
  std::optional<TraySpec> tray;
  std::function<void(std::string_view)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
  std::optional<std::string> tray_failure;
  std::map<std::string, std::string> shortcut_failures;  // shortcut text -> error text
  // Keyed by the shortcut's text: registering the same text again replaces the callback, while
  // steps lists both calls.
  std::map<std::string, std::function<void(KeyTransition)>> shortcuts;
  std::map<std::string, std::function<void(const error&)>> shortcut_lost;

  void register_single_instance(SecondLaunchHook hook) override {
    steps.push_back("single_instance");
    second_launch = std::move(hook);
  }
  void register_key_value_store() override { steps.push_back("key_value_store"); }
  void register_notifications() override { steps.push_back("notifications"); }
  void register_global_shortcuts() override { steps.push_back("global_shortcuts"); }
  void register_autostart(std::vector<std::string> args) override {
    steps.push_back("autostart");
    launch_args = std::move(args);
  }
  void set_window_event_hook(WindowEventHook hook) override {
    steps.push_back("window_event_hook");
    window_hook = std::move(hook);
  }
  void set_command_hook(CommandHook hook) override {
    steps.push_back("command_hook");
    command_hook = std::move(hook);
  }
  void set_setup_hook(SetupHook hook) override {
    steps.push_back("setup_hook");
    setup_hook = std::move(hook);
  }
  int run(const AppContext& context) override {
    steps.push_back("run");
    ran_with = context;
    // The hook is called without a check, so set_setup_hook must come before run.
    setup_result = setup_hook();
    // Runs even when setup returned an error, and run still answers 0; a test has to look at
    // setup_result to see the failure.
    if (during_run) during_run();
    return 0;
  }
  Platform& platform() override { return fake; }
  result<void> build_tray(const TraySpec& spec, std::function<void(std::string_view)> menu,
                          std::function<void(const TrayIconEvent&)> icon) override {
    steps.push_back("tray");
    // On a forced failure tray, on_menu and on_icon keep their earlier state, so an empty tray
    // shows that none was built.
    if (tray_failure) return error{1, *tray_failure};
    tray = spec;
    on_menu = std::move(menu);
    on_icon = std::move(icon);
    return {};
  }
  result<void> register_shortcut(const ShortcutSpec& spec, std::function<void(KeyTransition)> on_key,
                                 std::function<void(const error&)> on_lost) override {
    steps.push_back("shortcut " + spec.text);
    // A forced failure returns before either callback is stored, so the text gets no new entry in
    // shortcuts or shortcut_lost.
    if (auto it = shortcut_failures.find(spec.text); it != shortcut_failures.end()) return error{1, it->second};
    shortcuts[spec.text] = std::move(on_key);
    shortcut_lost[spec.text] = std::move(on_lost);
    return {};
  }
};

}  // namespace pebblo::testing
