// Creating the six windows from their WindowSpecs: hidden, realised, each loading its page.
#include <cmath>

#include "shell/bridge.hpp"
#include "shell/file_chooser.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/notifications.hpp"
#include "shell/page_guard.hpp"
#include "shell/portable/app_origin.hpp"
#include "shell/question_box.hpp"
#ifdef PEBBLO_TEST_BUILD
#include "shell/test_control.hpp"
#endif

namespace pebblo::shell {
namespace {

// Width of the band along the edges of a frameless resizable window that starts a resize.
constexpr int kResizeBand = 5;

int logical(double v) { return static_cast<int>(std::lround(v)); }

std::optional<GdkWindowEdge> edge_at(GtkWidget* widget, double x, double y) {
  int width = gtk_widget_get_allocated_width(widget);
  int height = gtk_widget_get_allocated_height(widget);
  bool left = x < kResizeBand, right = x >= width - kResizeBand;
  bool top = y < kResizeBand, bottom = y >= height - kResizeBand;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

const char* cursor_for(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    default: return "e-resize";
  }
}

bool has_resize_band(const ShellWindow& w) { return !w.spec.decorations && w.spec.resizable; }

gboolean on_button_press(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  if (has_resize_band(w) && w.window) {
    if (auto edge = edge_at(view, event->x, event->y)) {
      gtk_window_begin_resize_drag(w.window, *edge, event->button, static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
  }
  w.last_press = ShellWindow::Press{event->x_root, event->y_root, event->time};
  return FALSE;
}

gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  GdkWindow* surface = gtk_widget_get_window(view);
  auto edge = (event->state & GDK_BUTTON1_MASK) ? std::nullopt : edge_at(view, event->x, event->y);
  if (edge) {
    gobject_ptr<GdkCursor> cursor(gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_for(*edge)));
    gdk_window_set_cursor(surface, cursor.get());
    w.in_resize_band = true;
    // The page must not see the move, or it would set its own cursor over the resize cursor.
    return TRUE;
  }
  if (w.in_resize_band) {
    gdk_window_set_cursor(surface, nullptr);
    w.in_resize_band = false;
  }
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  GdkPoint at{event->x, event->y};
  bool moved = w.last_position && (w.last_position->x != at.x || w.last_position->y != at.y);
  w.last_position = at;
  if (moved) w.shell->window_event(w, WindowEvent::moved);
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<ShellWindow*>(data)->state = event->new_window_state;
  return FALSE;
}

// The image preview is opened from the always-on-top dialog, and as an ordinary window it
// would come up under it and under the pet, which would sit in the middle of the image. While
// it has the focus it floats with them; the user raising any other window takes the focus
// away, and it goes back among the ordinary windows. (The settings window stays ordinary:
// it is a page of its own, not a look at something in the dialog.)
gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  bool has_floating_company = false;
  for (const auto& other : w.shell->windows())
    if (other->window && other->is_above && gtk_widget_get_visible(GTK_WIDGET(other->window)))
      has_floating_company = true;
  gtk_window_set_keep_above(w.window, event->in && has_floating_company);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  return w.shell->window_event(w, WindowEvent::close_requested) ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  w.window = nullptr;
  w.view = nullptr;
  w.content.reset();
  w.shell->window_event(w, WindowEvent::destroyed);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  // Until its new view has loaded the window has no page: work for the page waits for that
  // load instead of going to a view that nothing answers in any more.
  w.is_loaded = false;
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) w.shell->web_process_ended();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  if (event == WEBKIT_LOAD_FINISHED) w.shell->page_loaded(w);
}

}  // namespace

void GtkShell::apply_size_limits(ShellWindow& w, std::optional<GdkPoint> fixed_size) {
  GdkGeometry geometry{};
  int mask = 0;
  const WindowSpec& s = w.spec;
  if (fixed_size) {
    geometry.min_width = geometry.max_width = fixed_size->x;
    geometry.min_height = geometry.max_height = fixed_size->y;
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else {
    if (s.min_width || s.min_height) {
      geometry.min_width = s.min_width ? logical(*s.min_width) : 1;
      geometry.min_height = s.min_height ? logical(*s.min_height) : 1;
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (s.max_width || s.max_height) {
      geometry.max_width = s.max_width ? logical(*s.max_width) : G_MAXINT;
      geometry.max_height = s.max_height ? logical(*s.max_height) : G_MAXINT;
      mask |= GDK_HINT_MAX_SIZE;
    }
  }
  gtk_window_set_geometry_hints(w.window, nullptr, &geometry, GdkWindowHints(mask));
}

void GtkShell::create_view(ShellWindow& w, GtkWidget* top, WebKitWebView* related) {
  const WindowSpec& spec = w.spec;
  WebKitSettings* settings = spec.transparent ? m_see_through_settings.get() : m_page_settings.get();
  // Related views share the first view's web process: one process for six pages.
  GtkWidget* view_widget =
      related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                      w.content.get(), "settings", settings, nullptr))
            : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context.get(),
                                      "user-content-manager", w.content.get(), "settings", settings, nullptr));
  w.view = WEBKIT_WEB_VIEW(view_widget);
  if (spec.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  }
  guard_page(w.view);
  if (m_allow_notifications)
    send_page_notifications(w.view, {m_context->identity.product_name, m_context->identity.identifier});
#ifdef PEBBLO_TEST_BUILD
  // First, so a test's answer to a file chooser is given before the chooser would open.
  if (m_test_control) m_test_control->attach_view(w);
#endif
  ask_with_question_boxes(w);
  choose_files_in_own_dialog(w);
  gtk_container_add(GTK_CONTAINER(top), view_widget);
  gtk_widget_show(view_widget);

  connect_signal(view_widget, "button-press-event", on_button_press, &w);
  m_heap_collection->watch(w.view);
  if (has_resize_band(w)) {
    gtk_widget_add_events(view_widget, GDK_POINTER_MOTION_MASK);
    connect_signal(view_widget, "motion-notify-event", on_motion, &w);
  }
  connect_signal(w.view, "load-changed", on_load_changed, &w);
  connect_signal(w.view, "web-process-terminated", on_web_process_terminated, &w);
}

void GtkShell::create_window(const WindowSpec& spec) {
  auto owned = std::make_unique<ShellWindow>();
  ShellWindow& w = *owned;
  w.shell = this;
  w.spec = spec;
  w.is_above = spec.always_on_top;

  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w.window = GTK_WINDOW(top);
  // Set once; nothing connects the page's document title to it.
  gtk_window_set_title(w.window, spec.title.c_str());
  gtk_window_set_default_size(w.window, logical(spec.width), logical(spec.height));
  // GTK's own non-resizable mode sizes a window to its content's request, which a web view
  // does not have; fixed sizes are geometry hints instead, moved along by programmatic resizes.
  gtk_window_set_resizable(w.window, TRUE);
  apply_size_limits(w, spec.resizable ? std::nullopt
                                      : std::optional<GdkPoint>(GdkPoint{logical(spec.width), logical(spec.height)}));
  if (spec.center) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(w.window, spec.decorations);
  gtk_window_set_keep_above(w.window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(w.window, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(w.window, spec.skip_taskbar);
  gtk_window_set_accept_focus(w.window, spec.focusable);
  // Showing never takes the focus by itself; show-and-focus presents the window afterwards
  // with a fresh timestamp, and the speech bubble appears without stealing the keyboard.
  gtk_window_set_focus_on_map(w.window, FALSE);
  if (m_icon) gtk_window_set_icon(w.window, m_icon.get());
  if (spec.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(top))) gtk_widget_set_visual(top, rgba);
    gtk_widget_set_app_paintable(top, TRUE);
  }

  w.content.reset(webkit_user_content_manager_new());
#ifdef PEBBLO_TEST_BUILD
  // First, so the capture is in place before the page object and the page's own scripts.
  if (m_test_control) m_test_control->attach(w);
#endif
  connect_page_channel(w);
  connect_question_channel(w);
  ShellWindow* first = nullptr;
  for (auto& other : m_windows)
    if (other->view) {
      first = other.get();
      break;
    }
#ifdef PEBBLO_TEST_BUILD
  // The start-up benchmark's baseline: six views with a web process each.
  if (g_strcmp0(g_getenv("PEBBLO_BENCH_SEPARATE_PROCESSES"), "1") == 0) first = nullptr;
#endif
  create_view(w, top, first ? first->view : nullptr);
  connect_signal(top, "configure-event", on_configure, &w);
  connect_signal(top, "window-state-event", on_window_state, &w);
  connect_signal(top, "delete-event", on_delete, &w);
  if (spec.label == "image-preview" && !spec.always_on_top) {
    connect_signal(top, "focus-in-event", on_focus_change, &w);
    connect_signal(top, "focus-out-event", on_focus_change, &w);
  }
  connect_signal(top, "destroy", on_destroy, &w);

  // Realised but not mapped: the X window exists, nothing is on screen until setup shows it.
  gtk_widget_realize(top);
  m_windows.push_back(std::move(owned));
  webkit_web_view_load_uri(w.view, app_url(spec.url).c_str());
}

}  // namespace pebblo::shell
