// The platform's window operations on GTK windows. Positions and sizes cross this boundary
// in physical pixels; GTK works in logical ones, so each conversion uses the window's scale.
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

int scale_of(const ShellWindow& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); }

std::uint32_t to_physical(int logical, int scale) { return static_cast<std::uint32_t>(std::max(0, logical) * scale); }

int to_logical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

// The outer rectangle, frame included, in logical pixels.
GdkRectangle outer_rect(const ShellWindow& w) {
  GdkRectangle rect{};
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w.window));
  if (surface && gtk_widget_get_mapped(GTK_WIDGET(w.window))) {
    gdk_window_get_frame_extents(surface, &rect);
    return rect;
  }
  gtk_window_get_position(w.window, &rect.x, &rect.y);
  gtk_window_get_size(w.window, &rect.width, &rect.height);
  return rect;
}


}  // namespace

result<ShellWindow*> GtkShell::live(std::string_view label) {
  ShellWindow* w = find(label);
  if (!w || !w->window || w->is_closing) return error{kNoWindow, "窗口 " + std::string(label) + " 不存在"};
  return w;
}

bool GtkShell::has_window_impl(std::string_view label) { return live(label).has_value(); }

result<void> GtkShell::show_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  ShellWindow& win = **w;
  // GTK forgets where a hidden window was and lets the window manager place it anew.
  if (win.hidden_at) gtk_window_move(win.window, win.hidden_at->x, win.hidden_at->y);
  win.hidden_at.reset();
  gtk_widget_show(GTK_WIDGET(win.window));
  m_heap_collection->used();
  return {};
}

result<void> GtkShell::hide_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  ShellWindow& win = **w;
  if (!gtk_widget_get_visible(GTK_WIDGET(win.window))) return {};
  GdkPoint at{};
  gtk_window_get_position(win.window, &at.x, &at.y);
  win.hidden_at = at;
  gtk_widget_hide(GTK_WIDGET(win.window));
  m_heap_collection->used();
  return {};
}

result<void> GtkShell::focus_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  GtkWidget* widget = GTK_WIDGET((*w)->window);
  GdkWindow* surface = gtk_widget_get_window(widget);
  // Window managers only flash a window that asks for the focus with an old timestamp; the
  // X server's current time counts as a fresh user action.
  guint32 now = surface ? gdk_x11_get_server_time(surface) : GDK_CURRENT_TIME;
  gtk_window_present_with_time((*w)->window, now);
  return {};
}

// X11 has no per-window shadow switch of its own; frameless windows get none from the
// window manager, so there is nothing to turn off.
result<void> GtkShell::set_shadow_impl(std::string_view label, bool) {
  auto w = live(label);
  if (!w) return w.error();
  return {};
}

result<bool> GtkShell::is_visible_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET((*w)->window)));
}

result<bool> GtkShell::is_focused_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  return static_cast<bool>(gtk_window_is_active((*w)->window));
}

result<PixelSize> GtkShell::outer_size_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  GdkRectangle rect = outer_rect(**w);
  int scale = scale_of(**w);
  return PixelSize{to_physical(rect.width, scale), to_physical(rect.height, scale)};
}

result<PixelSize> GtkShell::inner_size_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  int width = 0, height = 0;
  gtk_window_get_size((*w)->window, &width, &height);
  int scale = scale_of(**w);
  return PixelSize{to_physical(width, scale), to_physical(height, scale)};
}

result<PixelPoint> GtkShell::outer_position_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  GdkRectangle rect = outer_rect(**w);
  if ((*w)->hidden_at) {
    rect.x = (*w)->hidden_at->x;
    rect.y = (*w)->hidden_at->y;
  }
  int scale = scale_of(**w);
  return PixelPoint{rect.x * scale, rect.y * scale};
}

result<void> GtkShell::set_size_impl(std::string_view label, PixelSize size) {
  auto w = live(label);
  if (!w) return w.error();
  ShellWindow& win = **w;
  int scale = scale_of(win);
  int width = std::max(1, to_logical(size.width, scale));
  int height = std::max(1, to_logical(size.height, scale));
  const WindowSpec& s = win.spec;
  if (s.min_width) width = std::max(width, static_cast<int>(std::lround(*s.min_width)));
  if (s.min_height) height = std::max(height, static_cast<int>(std::lround(*s.min_height)));
  if (s.max_width) width = std::min(width, static_cast<int>(std::lround(*s.max_width)));
  if (s.max_height) height = std::min(height, static_cast<int>(std::lround(*s.max_height)));
  // A window the user may not resize still follows the program: its fixed size moves along.
  if (!s.resizable) apply_size_limits(win, GdkPoint{width, height});
  gtk_window_resize(win.window, width, height);
  return {};
}

result<void> GtkShell::set_position_impl(std::string_view label, PixelPoint at) {
  auto w = live(label);
  if (!w) return w.error();
  ShellWindow& win = **w;
  int scale = scale_of(win);
  GdkPoint logical{to_logical(at.x, scale), to_logical(at.y, scale)};
  if (win.hidden_at) win.hidden_at = logical;
  gtk_window_move(win.window, logical.x, logical.y);
  return {};
}

result<void> GtkShell::set_always_on_top_impl(std::string_view label, bool on) {
  auto w = live(label);
  if (!w) return w.error();
  gtk_window_set_keep_above((*w)->window, on);
  (*w)->is_above = on;
  return {};
}

result<bool> GtkShell::is_always_on_top_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  return (*w)->is_above;
}

result<void> GtkShell::set_fullscreen_impl(std::string_view label, bool on) {
  auto w = live(label);
  if (!w) return w.error();
  if (on)
    gtk_window_fullscreen((*w)->window);
  else
    gtk_window_unfullscreen((*w)->window);
  return {};
}

result<bool> GtkShell::is_fullscreen_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  return ((*w)->state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

result<void> GtkShell::toggle_maximize_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  if ((*w)->state & GDK_WINDOW_STATE_MAXIMIZED)
    gtk_window_unmaximize((*w)->window);
  else
    gtk_window_maximize((*w)->window);
  return {};
}

result<bool> GtkShell::is_maximized_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  return ((*w)->state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

result<bool> GtkShell::is_minimized_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  return ((*w)->state & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

result<void> GtkShell::unminimize_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  gtk_window_deiconify((*w)->window);
  return {};
}

result<double> GtkShell::scale_factor_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  return static_cast<double>(scale_of(**w));
}

result<std::string> GtkShell::title_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  const char* title = gtk_window_get_title((*w)->window);
  return std::string(title ? title : "");
}

result<void> GtkShell::start_dragging_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  ShellWindow& win = **w;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(win.window));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkModifierType mask = GdkModifierType(0);
  if (surface && pointer) gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &mask);
  // The page asks a little after the press; if the button is already up, a move would stick
  // to the pointer until the next click.
  if (!(mask & GDK_BUTTON1_MASK)) return error{1, "拖动窗口失败：鼠标左键未按下"};
  if (win.last_press) {
    gtk_window_begin_move_drag(win.window, GDK_BUTTON_PRIMARY, static_cast<gint>(win.last_press->x_root),
                               static_cast<gint>(win.last_press->y_root), win.last_press->time);
  } else {
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(win.window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  }
  return {};
}

result<void> GtkShell::close_impl(std::string_view label) {
  auto w = live(label);
  if (!w) return w.error();
  // Deferred: the command that asked returns first, so the window rules see what it left.
  struct Request {
    GtkShell* shell;
    std::string label;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        auto* r = static_cast<Request*>(p);
        r->shell->close_now(r->label);
        return G_SOURCE_REMOVE;
      },
      new Request{this, std::string(label)}, +[](gpointer p) { delete static_cast<Request*>(p); });
  return {};
}

// Closes like the window manager's close button does, but also for a window that was never
// realised or mapped, which gtk_window_close would silently skip.
void GtkShell::close_now(const std::string& label) {
  ShellWindow* w = find(label);
  if (!w || !w->window || w->is_closing) return;
  if (window_event(*w, WindowEvent::close_requested)) return;
  if (!w->window) return;
  w->is_closing = true;
  gtk_widget_destroy(GTK_WIDGET(w->window));
}

}  // namespace pebblo::shell
