#pragma once
// The Linux desktop backend: GTK 3 windows, one WebKitGTK web process for all six pages, the
// command bridge, single instance on the session bus, XDG autostart, tray and shortcuts.
// The class is one object, but its parts live in files by job: windows (shell_window.cpp,
// window_ops.cpp), pages (web_context.cpp, asset_scheme.cpp, bridge.cpp, page_guard.cpp,
// view_recovery.cpp, network_watch.cpp, heap_collection.cpp),
// process (gtk_shell.cpp, single_instance.cpp, autostart.cpp), tray.cpp, shortcuts.cpp and,
// in test builds only, test_control.cpp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/page_call_order.hpp"
#include "main/shell_backend.hpp"
#include "platform/platform.hpp"
#include "platform/serial_worker.hpp"
#include "shell/glib_handle.hpp"
#include "shell/heap_collection.hpp"
#include "shell/network_watch.hpp"
#include "shell/portable/environment_setting.hpp"
#include "shell/portable/rebuild_pace.hpp"

namespace pebblo::shell {

class SingleInstance;
class Tray;
class Shortcuts;
class TestControl;
class Credentials;
class GtkShell;

// Ends a start that cannot go on: one line "Pebblo 启动失败：" and the reason on standard error,
// then an abnormal end, without unwinding.
[[noreturn]] void fail_to_start(const std::string& reason);

// Sets how the web process paints for this desktop's graphics devices. It changes the
// environment, so it runs before any thread exists.
void choose_painting();

// Sets each variable the user has not set already. It changes the environment, so it runs
// before any thread exists.
void set_environment(const std::vector<EnvironmentSetting>& settings);

// Stops the text caret's blinking in every window, before the first page is created.
void hold_caret_steady();

// One of the six windows. Entries stay in the list after their window is destroyed, with
// `window` and `view` null, so every later lookup by label finds nothing and does nothing.
struct ShellWindow {
  GtkShell* shell = nullptr;
  WindowSpec spec;
  GtkWindow* window = nullptr;  // owned by GTK's toplevel list; cleared on "destroy"
  WebKitWebView* view = nullptr;
  gobject_ptr<WebKitUserContentManager> content;
  bool is_above = false;
  bool is_loaded = false;
  std::vector<std::function<void()>> when_loaded;  // run once the page has loaded (again)
  bool is_closing = false;
  GdkWindowState state = GdkWindowState(0);
  std::optional<GdkPoint> last_position;  // of the last configure, to tell moves from resizes
  std::optional<GdkPoint> hidden_at;      // where it was when hidden, so showing puts it back
  // The last left-button press inside the page, for window moves started from the page.
  struct Press {
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  };
  std::optional<Press> last_press;
  bool in_resize_band = false;
};

class GtkShell final : public ShellBackend, public Platform {
 public:
  GtkShell(int argc, char** argv);
  ~GtkShell() override;

  // --- ShellBackend ---
  void register_single_instance(SecondLaunchHook on_second_launch) override;
  void register_key_value_store() override;
  void register_notifications() override;
  void register_global_shortcuts() override;
  void register_autostart(std::vector<std::string> launch_args) override;
  void set_window_event_hook(WindowEventHook hook) override;
  void set_command_hook(CommandHook hook) override;
  void set_setup_hook(SetupHook hook) override;
  int run(const AppContext& context) override;
  Platform& platform() override { return *this; }
  result<void> build_tray(const TraySpec& spec, std::function<void(std::string_view item_id)> on_menu,
                          std::function<void(const TrayIconEvent&)> on_icon) override;
  result<void> register_shortcut(const ShortcutSpec& spec, std::function<void(KeyTransition)> on_key,
                                 std::function<void(const error&)> on_lost) override;

  // --- used by the parts of the shell ---
  ShellWindow* find(std::string_view label);
  ShellWindow* find(WebKitWebView* view);
  const std::vector<std::unique_ptr<ShellWindow>>& windows() const { return m_windows; }
  const AppContext* context() const { return m_context; }
  bool is_setup_done() const { return m_is_setup_done; }
  // The window-event hook, on the main thread; true when a close request became a hide.
  bool window_event(ShellWindow& w, WindowEvent event);
  // The place of a message from the page of window `label`, taken as it arrives, before it is
  // read; its call is made after those the window sent before it.
  PageCallOrder::Ticket take_page_ticket(const std::string& label) { return m_page_calls.take(label); }
  // One message from a page of the app origin: its text, or none when it was no well-formed text.
  void page_call(PageCallOrder::Ticket ticket, std::optional<std::string> message,
                 std::function<void(std::string)> answer);
  // The graceful end: the pages go first so WebKit writes web storage out, then the process.
  void quit(int code);
  // A page's web process ended other than on the program's request (view_recovery.cpp).
  void web_process_ended();
  // Called once each page has loaded; for start-up timing in test builds.
  void page_loaded(ShellWindow& w);
  // The primary instance's own start: windows, then the setup hook.
  void start();
  void second_launch(std::vector<std::string> argv, std::string cwd);
  WebKitWebContext* web_context() const { return m_web_context.get(); }
  HeapCollection& heap_collection() { return *m_heap_collection; }

 protected:
  bool has_window_impl(std::string_view label) override;
  result<void> show_impl(std::string_view label) override;
  result<void> hide_impl(std::string_view label) override;
  result<void> focus_impl(std::string_view label) override;
  result<void> set_shadow_impl(std::string_view label, bool on) override;
  result<bool> is_visible_impl(std::string_view label) override;
  result<bool> is_focused_impl(std::string_view label) override;
  result<PixelSize> outer_size_impl(std::string_view label) override;
  result<PixelSize> inner_size_impl(std::string_view label) override;
  result<PixelPoint> outer_position_impl(std::string_view label) override;
  result<void> set_size_impl(std::string_view label, PixelSize size) override;
  result<void> set_position_impl(std::string_view label, PixelPoint at) override;
  result<void> set_always_on_top_impl(std::string_view label, bool on) override;
  result<bool> is_always_on_top_impl(std::string_view label) override;
  result<void> set_fullscreen_impl(std::string_view label, bool on) override;
  result<bool> is_fullscreen_impl(std::string_view label) override;
  result<void> toggle_maximize_impl(std::string_view label) override;
  result<bool> is_maximized_impl(std::string_view label) override;
  result<bool> is_minimized_impl(std::string_view label) override;
  result<void> unminimize_impl(std::string_view label) override;
  result<double> scale_factor_impl(std::string_view label) override;
  result<std::string> title_impl(std::string_view label) override;
  result<Monitor> current_monitor_impl(std::string_view label) override;
  result<Monitor> primary_monitor_impl() override;
  result<void> start_dragging_impl(std::string_view label) override;
  result<void> close_impl(std::string_view label) override;
  // Frames of a window on the screen (frame_wait.cpp).
  void when_drawn_impl(std::string_view label, std::chrono::milliseconds bound, std::function<void()> then) override;
  void emit_impl(const std::string& event, const json& payload) override;
  void emit_tracked_impl(const std::string& event, const json& payload, std::function<void()> delivered) override;
  void wake_main_impl() override;
  std::optional<std::filesystem::path> app_data_dir_impl() override;
  std::optional<std::filesystem::path> cache_dir_impl() override;
  result<void> start_process_impl(const std::string& program, const std::vector<std::string>& args,
                                  bool search_path) override;
  void request_exit_impl(int code) override;
  [[noreturn]] void exit_now_impl(int code) override;
  result<void> autostart_enable_impl() override;
  result<void> autostart_disable_impl() override;
  result<bool> autostart_is_enabled_impl() override;
  void reread_web_storage_impl() override;
  // The screen and the pointer, through src/screenshot's X11 functions (screen_ops.cpp).
  result<ScreenRect> primary_screen_rect_impl() override;
  result<ScreenPixels> capture_screen_impl(const ScreenRect& rect) override;
  result<PixelPoint> pointer_position_impl() override;
  result<void> move_pointer_impl(PixelPoint at) override;
  result<void> left_click_impl() override;
  // The Secret Service (credentials.cpp).
  void write_credential_impl(std::string target, CredentialBytes secret, std::function<void(result<void>)> done) override;
  void read_credential_impl(std::string target,
                            std::function<void(result<std::optional<CredentialBytes>>)> done) override;
  void delete_credential_impl(std::string target, std::function<void(result<void>)> done) override;

 private:
  Credentials& credentials();
  void create_web_context();
  // Waits, within a bound, until the web and network processes have ended, so that every
  // page's web storage writes are on disk.
  void flush_web_storage();
  void create_window(const WindowSpec& spec);
  // The window's web view, in the process of `related` when given, else in a new one.
  void create_view(ShellWindow& w, GtkWidget* top, WebKitWebView* related);
  // The shared web process has ended: every window gets a new view, all in one new process.
  void renew_views();
  // The web process keeps ending: an error box, and the program's end once it is closed.
  void give_up_on_pages();
  void apply_size_limits(ShellWindow& w, std::optional<GdkPoint> fixed_size);
  void close_now(const std::string& label);
  // The window that exists and is not being torn down, or an error naming the label.
  result<ShellWindow*> live(std::string_view label);

  int m_argc;
  char** m_argv;
  std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
  const AppContext* m_context = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> m_windows;
  gobject_ptr<WebKitWebContext> m_web_context;
  gobject_ptr<WebKitWebsiteDataManager> m_data_manager;
  gobject_ptr<WebKitSettings> m_page_settings;
  gobject_ptr<WebKitSettings> m_see_through_settings;
  gobject_ptr<GdkPixbuf> m_icon;

  WindowEventHook m_window_event_hook;
  CommandHook m_command_hook;
  SetupHook m_setup_hook;
  SecondLaunchHook m_second_launch_hook;
  std::vector<std::string> m_autostart_args;
  bool m_is_started = false;
  bool m_is_setup_done = false;
  bool m_is_quitting = false;
  bool m_is_renewing_views = false;
  RebuildPace m_rebuild_pace;
  bool m_allow_notifications = false;

  std::unique_ptr<SingleInstance> m_single_instance;
  std::unique_ptr<Tray> m_tray;
  std::unique_ptr<Shortcuts> m_shortcuts;
  std::unique_ptr<NetworkProcessWatch> m_network_watch;
  std::unique_ptr<HeapCollection> m_heap_collection;
  std::shared_ptr<Credentials> m_credentials;  // made on first use; shared, so its type may stay incomplete here
#ifdef PEBBLO_TEST_BUILD
  std::unique_ptr<TestControl> m_test_control;
#endif
  PageCallOrder m_page_calls;
  // Last, so that it is stopped first: what it reads is posted to the main thread.
  SerialWorker m_message_reader;
};

}  // namespace pebblo::shell
