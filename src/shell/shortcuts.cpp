#include "shell/shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <string>

#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

KeySym keysym_of(const std::string& key) {
  if (key == "Space") return XK_space;
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'A' && c <= 'Z') return XK_a + (c - 'A');
    if (c >= 'a' && c <= 'z') return XK_a + (c - 'a');
    if (c >= '0' && c <= '9') return XK_0 + (c - '0');
  }
  return XStringToKeysym(key.c_str());
}

unsigned num_lock_mask(Display* display) {
  unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock);
  return mask ? mask : Mod2Mask;
}

Display* x_display() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

}  // namespace

Shortcuts::Shortcuts() {
  m_ignored = num_lock_mask(x_display()) | LockMask;
  gdk_window_add_filter(gdk_get_default_root_window(), on_x_event, this);
}

Shortcuts::~Shortcuts() {
  gdk_window_remove_filter(gdk_get_default_root_window(), on_x_event, this);
  Display* display = x_display();
  Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
  for (const auto& grab : m_grabs)
    for (unsigned extra : {0u, m_ignored & LockMask, m_ignored & ~unsigned(LockMask), m_ignored})
      XUngrabKey(display, int(grab.keycode), grab.modifiers | extra, root);
}

result<void> Shortcuts::add(const ShortcutSpec& spec, std::function<void(ButtonState)> handler) {
  Display* display = x_display();
  KeySym sym = keysym_of(spec.key);
  KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (keycode == 0) return error{1, "键盘上没有按键 " + spec.key};
  unsigned modifiers = (spec.ctrl ? ControlMask : 0) | (spec.alt ? Mod1Mask : 0) | (spec.shift ? ShiftMask : 0);

  GdkDisplay* gdk_display = gdk_display_get_default();
  Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
  const unsigned variants[] = {0u, m_ignored & LockMask, m_ignored & ~unsigned(LockMask), m_ignored};
  // Another program holding the same key combination makes the server answer BadAccess;
  // the trap turns that into a failed registration instead of ending the program.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned extra : variants) XGrabKey(display, keycode, modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned extra : variants) XUngrabKey(display, keycode, modifiers | extra, root);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return error{1, "该组合键已被其他程序占用"};
  }
  m_grabs.push_back(Grab{keycode, modifiers, std::move(handler)});
  return {};
}

GdkFilterReturn Shortcuts::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto& self = *static_cast<Shortcuts*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  unsigned state = event->xkey.state & ~self.m_ignored & (ControlMask | Mod1Mask | ShiftMask | Mod4Mask);
  for (auto& grab : self.m_grabs) {
    if (grab.keycode != event->xkey.keycode || grab.modifiers != state) continue;
    if (grab.handler) grab.handler(event->type == KeyPress ? ButtonState::pressed : ButtonState::released);
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

result<void> GtkShell::register_shortcut(const ShortcutSpec& spec, std::function<void(ButtonState)> handler) {
  if (!m_shortcuts) m_shortcuts = std::make_unique<Shortcuts>();
  return m_shortcuts->add(spec, std::move(handler));
}

}  // namespace pebblo::shell
