#pragma once
// The one interface through which the portable program touches the desktop. Public
// non-virtual methods hold the shared logic (thread hand-off, the posted-work queue);
// each backend (GTK 3 + WebKitGTK + X11, and the recording fake of the unit tests)
// fills in the protected *_impl methods.
//
// Windows are named by label. A label without a window is a normal outcome: every
// window operation on it does nothing and reports `error{kNoWindow, …}`; callers that
// the design says must not fail simply drop the result.
//
// Every position crossing the public methods is in desktop coordinates: the primary
// monitor's top-left corner is (0, 0), and monitors left of or above it have negative
// coordinates (platform/screen.hpp). The *_impl methods work in the backend's own.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/backlog_gate.hpp"
#include "platform/frame_merger.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/screen.hpp"

namespace pebblo {

inline constexpr std::int64_t kNoWindow = -1;

// Physical pixels, as window commands set and read them.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct PixelPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// A point between desktop coordinates and the backend's, `primary_origin` being the primary
// monitor's top-left in the backend's (see platform/screen.hpp for one coordinate).
inline PixelPoint to_desktop(PixelPoint backend, PixelPoint primary_origin) {
  return PixelPoint{to_desktop(backend.x, primary_origin.x), to_desktop(backend.y, primary_origin.y)};
}
inline PixelPoint to_backend(PixelPoint desktop, PixelPoint primary_origin) {
  return PixelPoint{to_backend(desktop.x, primary_origin.x), to_backend(desktop.y, primary_origin.y)};
}

// A monitor's rectangle in physical pixels and its scale factor.
struct Monitor {
  PixelPoint origin;
  PixelSize size;
  double scale = 1.0;
};

// The window events the portable rules look at; every other event arrives as `other`.
enum class WindowEvent { moved, close_requested, destroyed, other };

class Platform {
 public:
  Platform() : m_main_thread(std::this_thread::get_id()) {}
  virtual ~Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // --- windows (main thread only) ---
  bool has_window(std::string_view label) { return has_window_impl(label); }
  result<void> show(std::string_view label) { return show_impl(label); }
  result<void> hide(std::string_view label) { return hide_impl(label); }
  // Raises the window and gives it the keyboard focus with a fresh user timestamp.
  result<void> focus(std::string_view label) { return focus_impl(label); }
  result<void> set_shadow(std::string_view label, bool on) { return set_shadow_impl(label, on); }
  result<bool> is_visible(std::string_view label) { return is_visible_impl(label); }
  result<bool> is_focused(std::string_view label) { return is_focused_impl(label); }
  result<PixelSize> outer_size(std::string_view label) { return outer_size_impl(label); }
  result<PixelSize> inner_size(std::string_view label) { return inner_size_impl(label); }
  result<PixelPoint> outer_position(std::string_view label) { return desktop_of(outer_position_impl(label)); }
  // The top-left of the client area; the same as the outer position for frameless windows.
  result<PixelPoint> inner_position(std::string_view label) { return desktop_of(inner_position_impl(label)); }
  result<void> set_size(std::string_view label, PixelSize size) { return set_size_impl(label, size); }
  result<void> set_position(std::string_view label, PixelPoint at) {
    return set_position_impl(label, to_backend(at, primary_origin()));
  }
  // Restores a minimised window; one that is not minimised stays as it is.
  result<void> unminimize(std::string_view label) { return unminimize_impl(label); }
  result<void> set_always_on_top(std::string_view label, bool on) { return set_always_on_top_impl(label, on); }
  result<bool> is_always_on_top(std::string_view label) { return is_always_on_top_impl(label); }
  result<void> set_fullscreen(std::string_view label, bool on) { return set_fullscreen_impl(label, on); }
  result<bool> is_fullscreen(std::string_view label) { return is_fullscreen_impl(label); }
  result<void> toggle_maximize(std::string_view label) { return toggle_maximize_impl(label); }
  result<bool> is_maximized(std::string_view label) { return is_maximized_impl(label); }
  result<bool> is_minimized(std::string_view label) { return is_minimized_impl(label); }
  result<double> scale_factor(std::string_view label) { return scale_factor_impl(label); }
  result<std::string> title(std::string_view label) { return title_impl(label); }
  // The monitor the window is on (the primary monitor when it is on none).
  result<Monitor> current_monitor(std::string_view label) { return desktop_of(current_monitor_impl(label)); }
  result<Monitor> primary_monitor() { return desktop_of(primary_monitor_impl()); }
  // Runs `then` on the main thread once the window has put on the screen a frame that its page
  // drew after this call, so a picture of the screen taken then holds what the page changed just
  // before asking (a menu it closed). A window that is not on screen, or a page that draws
  // nothing new, holds `then` back for `kDrawnBound` at most.
  static constexpr std::chrono::milliseconds kDrawnBound{500};
  void when_drawn(std::string_view label, std::function<void()> then) {
    when_drawn_impl(label, kDrawnBound, std::move(then));
  }
  // Starts a window move with the mouse, only while the left button is still held.
  result<void> start_dragging(std::string_view label) { return start_dragging_impl(label); }
  // Asks the window to close. The close happens after the current command has returned,
  // so rules that look at other windows see the state the command left behind.
  result<void> close(std::string_view label) { return close_impl(label); }

  // --- events ---
  // Broadcasts to every page and native listener. Safe from any thread: off the main
  // thread the emission is posted through the same ordered queue as command replies, so
  // a task's reply never overtakes the last event it emitted.
  void emit(std::string event, json payload) {
    if (is_main_thread()) {
      emit_impl(event, payload);
      return;
    }
    post([this, event = std::move(event), payload = std::move(payload)] { emit_impl(event, payload); });
  }

  // For a worker whose byte frames can come faster than the pages take events in (a fast
  // stream): `push` the frames and `flush` before the stream's last event. Frames that arrive
  // while an earlier event is still on its way to the pages go out together as one `event`
  // (`payload_of` the merged bytes), and the worker waits while what every such worker has
  // kept or sent, not yet taken in, exceeds `kPacedBacklogBytes`; each event weighs its bytes
  // and `event_weight`. The wait is what slows the source down instead of letting the program
  // grow; pages that take nothing in for seconds are given up on rather than waited for forever.
  static constexpr std::size_t kPacedBacklogBytes = 48 * 1024;
  std::shared_ptr<FrameMerger> paced_frames(std::string event, std::function<json(std::string_view)> payload_of,
                                            std::size_t event_weight) {
    return std::make_shared<FrameMerger>(
        m_paced, [this](std::function<void()> work) { post(std::move(work)); },
        [this, event = std::move(event), payload_of = std::move(payload_of)](std::string bytes,
                                                                             std::function<void()> taken) {
          emit_tracked_impl(event, payload_of(bytes), std::move(taken));
        },
        event_weight);
  }
  std::size_t paced_backlog() const { return m_paced.outstanding(); }

  // Delivers to the listeners of one window's page only (main thread only).
  result<void> emit_to(std::string_view label, const std::string& event, const json& payload) {
    return emit_to_impl(label, event, payload);
  }

  // --- main-thread hand-off ---
  bool is_main_thread() const { return std::this_thread::get_id() == m_main_thread; }
  // Runs `work` on the main thread, in the order of the calls. Safe from any thread.
  void post(std::function<void()> work) {
    bool wake = false;
    {
      std::lock_guard lock(m_posted_mutex);
      wake = m_posted.empty();
      m_posted.push_back(std::move(work));
    }
    if (wake) wake_main_impl();
  }

  // --- process ---
  // The per-user application-data folder, or none when it cannot be resolved.
  std::optional<std::filesystem::path> app_data_dir() { return app_data_dir_impl(); }
  // The per-user cache folder of the program (it may not exist yet), or none.
  std::optional<std::filesystem::path> cache_dir() { return cache_dir_impl(); }
  // Starts `program` with `args` as a process of its own, without a shell and without
  // waiting for it; `search_path` looks the program up on PATH. The child inherits the
  // standard streams and nothing else, and is reaped when it ends.
  result<void> start_process(const std::string& program, const std::vector<std::string>& args, bool search_path) {
    return start_process_impl(program, args, search_path);
  }
  // Ends the event loop; the process then exits with `code` after the shell's clean-up.
  void request_exit(int code) { request_exit_impl(code); }
  // Ends the process at once, without clean-up.
  [[noreturn]] void exit_now(int code) {
    exit_now_impl(code);
    std::abort();  // a backend that returned broke its promise
  }

  // --- screen and pointer (main thread only) ---
  // The primary monitor, as much of it as the screen shows (so at (0, 0)); the whole screen
  // when none is primary. An error means the screen cannot be reached at all.
  result<ScreenRect> primary_screen_rect() {
    auto rect = primary_screen_rect_impl();
    if (!rect) return rect.error();
    return ScreenRect{0, 0, rect->width, rect->height};
  }
  // The pixels of `rect` (from primary_screen_rect), without the mouse pointer.
  result<ScreenPixels> capture_screen(const ScreenRect& rect) {
    const PixelPoint at = to_backend(PixelPoint{rect.x, rect.y}, primary_origin());
    return capture_screen_impl(ScreenRect{at.x, at.y, rect.width, rect.height});
  }
  // Unlike window positions, the pointer has no meaning without the screen: these fail then.
  result<PixelPoint> cursor_position() {
    auto primary = primary_screen_rect_impl();
    if (!primary) return primary.error();
    auto at = pointer_position_impl();
    if (!at) return at.error();
    return to_desktop(*at, PixelPoint{primary->x, primary->y});
  }
  result<void> move_mouse(std::int32_t x, std::int32_t y) {
    auto primary = primary_screen_rect_impl();
    if (!primary) return primary.error();
    return move_pointer_impl(to_backend(PixelPoint{x, y}, PixelPoint{primary->x, primary->y}));
  }
  // A left press and release where the pointer is; the pointer does not move.
  result<void> left_click() { return left_click_impl(); }

  // --- credential store (main thread only) ---
  // Items named by a target text, each holding its secret as bytes. Every call is answered
  // exactly once on the main thread, usually later: unlocking the store can wait for the
  // user. Calls are carried out one at a time, in the order they were made.
  using CredentialBytes = std::vector<std::uint8_t>;
  // Creates the item or replaces what the target held.
  void write_credential(std::string target, CredentialBytes secret, std::function<void(result<void>)> done) {
    write_credential_impl(std::move(target), std::move(secret), std::move(done));
  }
  // None when no item has the target.
  void read_credential(std::string target, std::function<void(result<std::optional<CredentialBytes>>)> done) {
    read_credential_impl(std::move(target), std::move(done));
  }
  // Removing a target that has no item succeeds.
  void delete_credential(std::string target, std::function<void(result<void>)> done) {
    delete_credential_impl(std::move(target), std::move(done));
  }

  // --- web storage ---
  // Has web storage read from disk anew, telling the pages "web-storage-back" with `reread`
  // once it can; for a folder that took writes again after refusing them, as what held storage
  // meanwhile may never write to it. Main thread only.
  void reread_web_storage() { reread_web_storage_impl(); }

  // --- launch at login ---
  result<void> autostart_enable() { return autostart_enable_impl(); }
  result<void> autostart_disable() { return autostart_disable_impl(); }
  result<bool> autostart_is_enabled() { return autostart_is_enabled_impl(); }

 protected:
  // How long one turn of `run_posted` may run before the rest waits for the next turn.
  static constexpr std::chrono::milliseconds kPostedSlice{8};

  // Called by the backend on the main thread when `wake_main_impl` has fired. Runs posted work
  // for at most one slice, so input, drawing and the pages' own calls get their turn however
  // fast other threads post. True when work is left: the backend must call again soon, as no
  // new wake comes while the queue is not empty.
  bool run_posted() {
    const auto until = std::chrono::steady_clock::now() + kPostedSlice;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(m_posted_mutex);
        if (m_posted.empty()) return false;
        if (std::chrono::steady_clock::now() >= until) return true;
        work = std::move(m_posted.front());
        m_posted.pop_front();
      }
      work();
    }
  }

  virtual bool has_window_impl(std::string_view label) = 0;
  virtual result<void> show_impl(std::string_view label) = 0;
  virtual result<void> hide_impl(std::string_view label) = 0;
  virtual result<void> focus_impl(std::string_view label) = 0;
  virtual result<void> set_shadow_impl(std::string_view label, bool on) = 0;
  virtual result<bool> is_visible_impl(std::string_view label) = 0;
  virtual result<bool> is_focused_impl(std::string_view label) = 0;
  virtual result<PixelSize> outer_size_impl(std::string_view label) = 0;
  virtual result<PixelSize> inner_size_impl(std::string_view label) = 0;
  virtual result<PixelPoint> outer_position_impl(std::string_view label) = 0;
  virtual result<void> set_size_impl(std::string_view label, PixelSize size) = 0;
  virtual result<void> set_position_impl(std::string_view label, PixelPoint at) = 0;
  virtual result<void> set_always_on_top_impl(std::string_view label, bool on) = 0;
  virtual result<bool> is_always_on_top_impl(std::string_view label) = 0;
  virtual result<void> set_fullscreen_impl(std::string_view label, bool on) = 0;
  virtual result<bool> is_fullscreen_impl(std::string_view label) = 0;
  virtual result<void> toggle_maximize_impl(std::string_view label) = 0;
  virtual result<bool> is_maximized_impl(std::string_view label) = 0;
  virtual result<bool> is_minimized_impl(std::string_view label) = 0;
  virtual result<double> scale_factor_impl(std::string_view label) = 0;
  virtual result<std::string> title_impl(std::string_view label) = 0;
  virtual result<Monitor> current_monitor_impl(std::string_view label) = 0;
  // In the backend's coordinates, like every position of the *_impl methods.
  virtual result<Monitor> primary_monitor_impl() = 0;
  virtual result<void> start_dragging_impl(std::string_view label) = 0;
  virtual result<void> close_impl(std::string_view label) = 0;
  virtual void emit_impl(const std::string& event, const json& payload) = 0;
  // The same, calling `delivered` on the main thread once every page has taken the event in.
  virtual void emit_tracked_impl(const std::string& event, const json& payload, std::function<void()> delivered) {
    emit_impl(event, payload);
    delivered();
  }
  // Backends that know the frame extents override this; frameless windows need not.
  virtual result<PixelPoint> inner_position_impl(std::string_view label) { return outer_position_impl(label); }
  // Backends that cannot tell when a frame reached the screen run `then` at once.
  virtual void when_drawn_impl(std::string_view label, std::chrono::milliseconds bound, std::function<void()> then) {
    then();
  }
  virtual result<void> emit_to_impl(std::string_view label, const std::string& event, const json& payload) {
    return error{0, "该桌面后端不支持向单个窗口发送事件"};
  }
  virtual result<void> unminimize_impl(std::string_view label) { return error{0, "不支持此操作"}; }
  // Backends without a screen to read or a pointer to drive keep these; their windows then
  // have the backend's origin.
  virtual result<ScreenRect> primary_screen_rect_impl() { return error{0, "不支持此操作"}; }
  virtual result<ScreenPixels> capture_screen_impl(const ScreenRect& rect) { return error{0, "不支持此操作"}; }
  virtual result<PixelPoint> pointer_position_impl() { return error{0, "不支持此操作"}; }
  virtual result<void> move_pointer_impl(PixelPoint at) { return error{0, "不支持此操作"}; }
  virtual result<void> left_click_impl() { return error{0, "不支持此操作"}; }
  // A backend without a credential store refuses; secrets are never kept anywhere else.
  virtual void write_credential_impl(std::string target, CredentialBytes secret, std::function<void(result<void>)> done) {
    done(error{0, "没有可用的系统凭据存储"});
  }
  virtual void read_credential_impl(std::string target,
                                    std::function<void(result<std::optional<CredentialBytes>>)> done) {
    done(error{0, "没有可用的系统凭据存储"});
  }
  virtual void delete_credential_impl(std::string target, std::function<void(result<void>)> done) {
    done(error{0, "没有可用的系统凭据存储"});
  }
  // Must be safe from any thread; makes the main loop call `run_posted` soon.
  virtual void wake_main_impl() = 0;
  virtual std::optional<std::filesystem::path> app_data_dir_impl() = 0;
  virtual std::optional<std::filesystem::path> cache_dir_impl() { return std::nullopt; }
  virtual result<void> start_process_impl(const std::string& program, const std::vector<std::string>& args,
                                          bool search_path) {
    return error{0, "不支持此操作"};
  }
  virtual void reread_web_storage_impl() {}
  virtual void request_exit_impl(int code) = 0;
  [[noreturn]] virtual void exit_now_impl(int code) = 0;
  virtual result<void> autostart_enable_impl() = 0;
  virtual result<void> autostart_disable_impl() = 0;
  virtual result<bool> autostart_is_enabled_impl() = 0;

 private:
  // The primary monitor's top-left in the backend's coordinates: the one origin of every
  // position the program reads or writes.
  PixelPoint primary_origin() {
    auto rect = primary_screen_rect_impl();
    return rect ? PixelPoint{rect->x, rect->y} : PixelPoint{0, 0};
  }
  result<PixelPoint> desktop_of(result<PixelPoint> at) {
    if (!at) return at;
    return to_desktop(*at, primary_origin());
  }
  result<Monitor> desktop_of(result<Monitor> monitor) {
    if (!monitor) return monitor;
    monitor->origin = to_desktop(monitor->origin, primary_origin());
    return monitor;
  }

  std::thread::id m_main_thread;
  std::mutex m_posted_mutex;
  std::deque<std::function<void()>> m_posted;
  BacklogGate m_paced{kPacedBacklogBytes};
};

}  // namespace pebblo
