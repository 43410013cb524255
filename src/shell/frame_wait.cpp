// Waiting until what a page changed is on the screen, for captures of the screen taken right
// after the page asked. Three hops stand between the page's change and the root window's
// pixels: the web process draws the page and hands the frame over, the window paints it
// (GdkFrameClock's "after-paint"), and a compositing manager copies the window to the root
// window, which the server reports as damage there.
#include <X11/extensions/Xdamage.h>
#include <gdk/gdkx.h>

#include <memory>
#include <optional>

#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

// The frame that was under way when the page asked holds the page as it was before; the one
// after it is the first drawn after the change.
constexpr int kFramesToWait = 2;

struct FrameWait {
  std::function<void()> then;
  GtkWidget* window = nullptr;  // through a weak pointer: null once the window is gone
  GdkRectangle area{};          // the window on the root, in the server's pixels
  int frames_left = kFramesToWait;
  bool has_view_drawn = false;
  std::optional<scoped_signal> view_drawn;
  std::optional<scoped_signal> painted;
  guint bound_source = 0;
  Display* display = nullptr;
  Damage root_damage = 0;
  int damage_event_base = 0;

  ~FrameWait() {
    if (window) g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    if (bound_source) g_source_remove(bound_source);
    if (root_damage) {
      gdk_window_remove_filter(nullptr, on_event, this);
      gdk_x11_display_error_trap_push(gdk_display_get_default());
      XDamageDestroy(display, root_damage);
      gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    }
  }

  // Deletes the wait: every way out ends here, once. `then` runs from the main loop, not
  // from inside a paint or GDK's event filter, as it may show windows and read the screen.
  static void finish(FrameWait* wait) {
    auto* then = new std::function<void()>(std::move(wait->then));
    delete wait;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        then, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  static gboolean on_view_drawn(GtkWidget*, cairo_t*, gpointer data) {
    static_cast<FrameWait*>(data)->has_view_drawn = true;
    return FALSE;
  }

  static void on_painted(GdkFrameClock*, gpointer data) {
    auto* wait = static_cast<FrameWait*>(data);
    if (!wait->has_view_drawn) return;
    wait->has_view_drawn = false;
    if (--wait->frames_left > 0) return;
    wait->view_drawn.reset();
    wait->painted.reset();
    wait->await_compositor();
  }

  static gboolean on_bound(gpointer data) {
    auto* wait = static_cast<FrameWait*>(data);
    wait->bound_source = 0;
    finish(wait);
    return G_SOURCE_REMOVE;
  }

  // The window's pixels are in the server once it has answered; without a compositing manager
  // they are on the root window too.
  void await_compositor() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    int error_base = 0;
    if (!window || !gdk_screen_is_composited(gtk_widget_get_screen(window)) ||
        !XDamageQueryExtension(display, &damage_event_base, &error_base)) {
      gdk_display_sync(gdk_display);
      finish(this);
      return;
    }
    // Made after the window's drawing in the request stream, so it reports only what the
    // compositing manager draws on the root window after it saw that drawing.
    root_damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles);
    gdk_window_add_filter(nullptr, on_event, this);
    gdk_display_sync(gdk_display);
  }

  static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* wait = static_cast<FrameWait*>(data);
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type != wait->damage_event_base + XDamageNotify) return GDK_FILTER_CONTINUE;
    const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(event);
    if (damage->damage != wait->root_damage) return GDK_FILTER_CONTINUE;
    const GdkRectangle drawn{damage->area.x, damage->area.y, damage->area.width, damage->area.height};
    // Finishing removes this filter, which GDK allows from inside it.
    if (gdk_rectangle_intersect(&drawn, &wait->area, nullptr)) {
      finish(wait);
    }
    return GDK_FILTER_REMOVE;
  }
};

}  // namespace

void GtkShell::when_drawn_impl(std::string_view label, std::chrono::milliseconds bound, std::function<void()> then) {
  ShellWindow* w = find(label);
  GdkDisplay* display = gdk_display_get_default();
  GtkWidget* top = w && w->window ? GTK_WIDGET(w->window) : nullptr;
  GdkWindow* surface = top ? gtk_widget_get_window(top) : nullptr;
  GdkFrameClock* clock = top ? gtk_widget_get_frame_clock(top) : nullptr;
  if (!surface || !clock || !w->view || !gtk_widget_get_mapped(top) || !GDK_IS_X11_DISPLAY(display)) {
    then();
    return;
  }
  auto* wait = new FrameWait;
  wait->then = std::move(then);
  wait->window = top;
  g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&wait->window));
  wait->display = GDK_DISPLAY_XDISPLAY(display);
  gdk_window_get_frame_extents(surface, &wait->area);
  const int scale = gdk_window_get_scale_factor(surface);
  wait->area = GdkRectangle{wait->area.x * scale, wait->area.y * scale, wait->area.width * scale,
                            wait->area.height * scale};
  wait->view_drawn.emplace(w->view, connect_signal(GTK_WIDGET(w->view), "draw", FrameWait::on_view_drawn, wait,
                                                   nullptr, G_CONNECT_AFTER));
  wait->painted.emplace(clock, connect_signal(clock, "after-paint", FrameWait::on_painted, wait));
  wait->bound_source = g_timeout_add(static_cast<guint>(bound.count()), FrameWait::on_bound, wait);
}

}  // namespace pebblo::shell
