// The shell's life: registrations, the primary instance's start, hooks, and the ways out.
#include "shell/gtk_shell.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/child_processes.hpp"
#include "platform/process.hpp"
#include "shell/portable/web_process_memory.hpp"
#include "shell/scavenger_pace.hpp"
#include "shell/single_instance.hpp"
#include "shell/shortcuts.hpp"
#include "shell/tray.hpp"
#ifdef PEBBLO_TEST_BUILD
#include "shell/test_control.hpp"
#endif

namespace pebblo::shell {
namespace {

// A SIGKILLed process is gone almost at once; the bound is for a kernel under heavy load.
constexpr auto kChildReapBound = std::chrono::milliseconds(500);

using feature_list_ptr = handle<WebKitFeatureList*, webkit_feature_list_unref>;

void disable_feature(WebKitSettings* settings, const char* identifier) {
  feature_list_ptr all(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(all.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all.get(), i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
      return;
    }
  }
}

// Opaque pages are drawn without WebKit's compositor: each keeps no layer tree and no GL
// buffers of its own, only a bitmap that the web process paints on the CPU. A see-through
// page needs the compositor: WebKitGTK's renderer for pages without compositing draws each
// frame over what the reused buffer held before, so with a transparent background every
// frame is laid over older ones. The compositor clears each frame to transparent first.
// Whether its layers are painted on the GPU or the CPU is chosen for the desktop at start
// (`choose_painting`).
gobject_ptr<WebKitSettings> page_settings(bool is_see_through) {
  gobject_ptr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), is_see_through
                                                                       ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_default_charset(settings.get(), "utf-8");
  // Hidden windows keep their pages running: the pomodoro counts in the hidden dialog and the
  // reminders in the pet page, which a shortcut hides. Throttled, a hidden page's one-second
  // interval ticks every two seconds after a few ticks.
  disable_feature(settings.get(), "HiddenPageDOMTimerThrottling");
  // A see-through page's scrolled lists (the chat, the to-dos) scroll on the page's own thread
  // and are painted with the page. Handed to WebKit's scrolling thread, each list became a layer
  // of its own whose tiles stayed behind as it grew under a view that followed its end: 160
  // messages arriving one by one kept about 50 MB, 12 MB painted with the page, which scrolls
  // 500 to-dos just as smoothly.
  if (is_see_through) disable_feature(settings.get(), "AsyncOverflowScrolling");
  return settings;
}

gobject_ptr<GdkPixbuf> icon_of(const AppContext& context) {
  size_t expected = size_t(context.icon_width) * context.icon_height * 4;
  if (context.icon_rgba.size() != expected || expected == 0) return {};
  gbytes_ptr bytes(g_bytes_new(context.icon_rgba.data(), context.icon_rgba.size()));
  return gobject_ptr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                          int(context.icon_width), int(context.icon_height),
                                                          int(context.icon_width) * 4));
}

gboolean on_quit_signal(gpointer data) {
  static_cast<GtkShell*>(data)->quit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void fail_to_start(const std::string& reason) {
  std::string line = reason;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "Pebblo 启动失败：%s\n", line.c_str());
  std::fflush(stderr);
  std::abort();
}

GtkShell::GtkShell(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

GtkShell::~GtkShell() = default;

void GtkShell::register_single_instance(SecondLaunchHook on_second_launch) {
  m_second_launch_hook = std::move(on_second_launch);
}

// The key-value store facility is registered for parity with the product's other builds;
// nothing in the program or its pages uses it, so there is nothing to set up here.
void GtkShell::register_key_value_store() {}

void GtkShell::register_notifications() { m_allow_notifications = true; }

// Global shortcuts need no set-up before their first registration: each one grabs its key on
// the root window when `register_shortcut` is called.
void GtkShell::register_global_shortcuts() {}

void GtkShell::register_autostart(std::vector<std::string> launch_args) { m_autostart_args = std::move(launch_args); }

void GtkShell::set_window_event_hook(WindowEventHook hook) { m_window_event_hook = std::move(hook); }
void GtkShell::set_command_hook(CommandHook hook) { m_command_hook = std::move(hook); }
void GtkShell::set_setup_hook(SetupHook hook) { m_setup_hook = std::move(hook); }

int GtkShell::run(const AppContext& context) {
  m_context = &context;
  choose_painting();
  set_environment(web_process_memory_settings());
  slow_the_scavenger();
  // Global key grabs, absolute window placement and screen capture all need X11.
  gdk_set_allowed_backends("x11");
  // From here on, SIGTERM, SIGINT and SIGHUP (the session or its terminal ending) end the
  // program like the tray's quit does.
  g_unix_signal_add(SIGTERM, on_quit_signal, this);
  g_unix_signal_add(SIGINT, on_quit_signal, this);
  g_unix_signal_add(SIGHUP, on_quit_signal, this);
  m_single_instance = std::make_unique<SingleInstance>(*this, context.identity.identifier);
  return m_single_instance->run(m_argc, m_argv);
}

void GtkShell::start() {
  if (m_is_started) return;
  m_is_started = true;
#ifdef PEBBLO_TEST_BUILD
  report_fatal_signals();
  m_test_control = TestControl::from_environment(*this);
#endif
  // On X11 a window is see-through only when a compositing manager puts it together with
  // what lies below; without one the pet, the bubble and the dialog sit on black boxes.
  if (!gdk_screen_is_composited(gdk_screen_get_default())) {
    std::fprintf(stderr, "屏幕未启用合成：透明窗口将显示为黑底，需要运行合成管理器（如 xcompmgr 或 picom）\n");
    std::fflush(stderr);
  }
  m_icon = icon_of(*m_context);
  hold_caret_steady();
  m_page_settings = page_settings(false);
  m_see_through_settings = page_settings(true);
  create_web_context();
  m_heap_collection = std::make_unique<HeapCollection>(*this);
  for (const auto& spec : m_context->windows)
    if (spec.create) create_window(spec);
  // The pages lay their last changes over what the next network process read from disk.
  m_network_watch = std::make_unique<NetworkProcessWatch>(m_data_manager.get(), [this](bool asked) {
    if (!m_is_quitting) emit_impl("web-storage-back", json{{"reread", asked}});
  });

  if (m_setup_hook) {
    auto done = m_setup_hook();
    if (!done) fail_to_start(done.error().message);
  }
  m_is_setup_done = true;
#ifdef PEBBLO_TEST_BUILD
  if (m_test_control) m_test_control->setup_done();
#endif
}

void GtkShell::reread_web_storage_impl() {
  if (m_network_watch && !m_is_quitting) m_network_watch->restart();
}

void GtkShell::second_launch(std::vector<std::string> argv, std::string cwd) {
  if (m_is_started && m_second_launch_hook) m_second_launch_hook(std::move(argv), std::move(cwd));
}

ShellWindow* GtkShell::find(std::string_view label) {
  for (auto& w : m_windows)
    if (w->spec.label == label) return w.get();
  return nullptr;
}

ShellWindow* GtkShell::find(WebKitWebView* view) {
  for (auto& w : m_windows)
    if (view && w->view == view) return w.get();
  return nullptr;
}

bool GtkShell::window_event(ShellWindow& w, WindowEvent event) {
  // While the program tears its windows down on the way out, their destruction is not a rule's
  // business: the onboarding rule would end the process before web storage is written.
  if (m_is_quitting || !m_window_event_hook) return false;
  return m_window_event_hook(w.spec.label, event);
}

void GtkShell::page_loaded(ShellWindow& w) {
  if (w.is_loaded) return;
  w.is_loaded = true;
  auto waiting = std::move(w.when_loaded);
  for (auto& work : waiting) work();
}

void GtkShell::quit(int code) {
  if (m_is_quitting) return;
  m_is_quitting = true;
  // The network process ends on purpose now.
  m_network_watch.reset();
  // Destroying the views closes their pages; WebKit then writes what they put in web storage.
  for (auto& w : m_windows) {
    if (!w->window) continue;
    w->is_closing = true;
    gtk_widget_destroy(GTK_WIDGET(w->window));
  }
  flush_web_storage();
  // Nothing of the program outlives it: a WebKit process that is stuck or stopped would stay
  // forever, holding its memory and the data folder's files.
  end_remaining_children(kChildReapBound);
  // Task threads may still be waiting on the network; nothing of theirs needs to finish.
  std::fflush(nullptr);
  _exit(code);
}

void GtkShell::request_exit_impl(int code) {
  struct Request {
    GtkShell* shell;
    int code;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        auto* r = static_cast<Request*>(p);
        r->shell->quit(r->code);
        return G_SOURCE_REMOVE;
      },
      new Request{this, code}, +[](gpointer p) { delete static_cast<Request*>(p); });
}

void GtkShell::exit_now_impl(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void GtkShell::wake_main_impl() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        if (!static_cast<GtkShell*>(p)->run_posted()) return G_SOURCE_REMOVE;
        // Work is left over: it waits until input, drawing and the pages' calls have had
        // their turn, or a fast producer would starve them.
        g_source_set_priority(g_main_current_source(), G_PRIORITY_DEFAULT_IDLE);
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
}

std::optional<std::filesystem::path> GtkShell::app_data_dir_impl() {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return std::nullopt;
  std::string identifier = m_context ? m_context->identity.identifier : std::string("com.pebblo.app");
  return std::filesystem::path(base) / identifier;
}

std::optional<std::filesystem::path> GtkShell::cache_dir_impl() {
  const char* base = g_get_user_cache_dir();
  if (!base || !*base) return std::nullopt;
  std::string identifier = m_context ? m_context->identity.identifier : std::string("com.pebblo.app");
  return std::filesystem::path(base) / identifier;
}

result<void> GtkShell::start_process_impl(const std::string& program, const std::vector<std::string>& args,
                                          bool search_path) {
  return spawn_detached(program, args, search_path);
}

}  // namespace pebblo::shell
