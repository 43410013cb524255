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
Window x_root() { return GDK_WINDOW_XID(gdk_get_default_root_window()); }

bool is_keyboard_mapping(const XEvent& event) {
  return event.type == MappingNotify &&
         (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier);
}

}  // namespace

Shortcuts::Shortcuts()
    : m_keys_changed(gdk_keymap_get_for_display(gdk_display_get_default()),
                     connect_signal(gdk_keymap_get_for_display(gdk_display_get_default()), "keys-changed",
                                    on_keys_changed, this)) {
  Display* display = x_display();
  // Held keys then repeat as presses alone, with no release between them; without it the
  // server sends release-press pairs, which `report` tells apart by their shared time.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  m_is_repeat_detectable = supported;
  m_ignored = num_lock_mask(display) | LockMask;
  gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, this);
  gdk_window_add_filter(nullptr, on_any_event, this);
}

Shortcuts::~Shortcuts() {
  if (m_regrab_source) g_source_remove(m_regrab_source);
  gdk_window_remove_filter(nullptr, on_any_event, this);
  gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, this);
  for (const auto& grab : m_grabs) ungrab(grab);
}

result<void> Shortcuts::add(const ShortcutSpec& spec, std::function<void(KeyTransition)> on_key,
                            std::function<void(const error&)> on_lost) {
  Grab entry{spec, 0, 0, std::move(on_key), std::move(on_lost)};
  if (auto grabbed = grab(entry); !grabbed) return grabbed;
  m_grabs.push_back(std::move(entry));
  return {};
}

// Each binding has its trap and its XSync: a failed grab is reported by the server later,
// and outside a trap Xlib's default handler would end the program.
result<void> Shortcuts::grab(Grab& grab) {
  Display* display = x_display();
  KeySym sym = keysym_of(grab.spec.key);
  KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (keycode == 0) return error{1, "键盘上没有按键 " + grab.spec.key};
  grab.keycode = keycode;
  grab.modifiers = (grab.spec.ctrl ? ControlMask : 0) | (grab.spec.alt ? Mod1Mask : 0) |
                   (grab.spec.shift ? ShiftMask : 0);

  GdkDisplay* gdk_display = gdk_display_get_default();
  // Another program holding the same key combination makes the server answer BadAccess.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned extra : lock_variants())
    XGrabKey(display, keycode, grab.modifiers | extra, x_root(), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    ungrab(grab);
    return error{1, "该组合键已被其他程序占用"};
  }
  return {};
}

std::array<unsigned, 4> Shortcuts::lock_variants() const {
  return {0u, m_ignored & LockMask, m_ignored & ~unsigned(LockMask), m_ignored};
}

void Shortcuts::ungrab(const Grab& grab) {
  Display* display = x_display();
  GdkDisplay* gdk_display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned extra : lock_variants())
    XUngrabKey(display, int(grab.keycode), grab.modifiers | extra, x_root());
  XSync(display, False);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

// The keys may now sit on other keycodes and NumLock on another modifier. A binding that
// cannot be grabbed again is reported once and dropped; one that failed at start was never
// here, so nothing is retried.
void Shortcuts::regrab_all() {
  for (const auto& grab : m_grabs) ungrab(grab);
  m_ignored = num_lock_mask(x_display()) | LockMask;
  for (auto it = m_grabs.begin(); it != m_grabs.end();) {
    auto grabbed = grab(*it);
    if (grabbed) {
      ++it;
      continue;
    }
    auto lost = std::move(*it);
    it = m_grabs.erase(it);
    if (lost.on_lost) lost.on_lost(grabbed.error());
  }
}

// A press must carry the combination's modifiers; a release is matched by its key alone,
// because letting go of Ctrl before Space sends Space's release without Control.
void Shortcuts::report(const _XEvent& event) {
  const unsigned keycode = event.xkey.keycode;
  if (event.type == KeyPress) {
    unsigned state = event.xkey.state & ~m_ignored & (ControlMask | Mod1Mask | ShiftMask | Mod4Mask);
    for (auto& grab : m_grabs)
      if (grab.keycode == keycode && grab.modifiers == state && grab.on_key) grab.on_key(KeyTransition::press);
    return;
  }
  KeyTransition transition = KeyTransition::release;
  Display* display = x_display();
  if (!m_is_repeat_detectable && XEventsQueued(display, QueuedAfterReading) > 0) {
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type == KeyPress && next.xkey.keycode == keycode && next.xkey.time == event.xkey.time)
      transition = KeyTransition::repeat;
  }
  for (auto& grab : m_grabs)
    if (grab.keycode == keycode && grab.on_key) grab.on_key(transition);
}

GdkFilterReturn Shortcuts::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto& self = *static_cast<Shortcuts*>(data);
  const auto& event = *static_cast<XEvent*>(xevent);
  if (event.type != KeyPress && event.type != KeyRelease) return GDK_FILTER_CONTINUE;
  bool is_ours = false;
  for (const auto& grab : self.m_grabs) is_ours = is_ours || grab.keycode == event.xkey.keycode;
  if (!is_ours) return GDK_FILTER_CONTINUE;
  self.report(event);
  return GDK_FILTER_REMOVE;
}

// GDK learns of the change too (it refreshes its own keymap after this filter), so the
// event goes on; Xlib's keycode table is refreshed here, before the grabs look it up.
GdkFilterReturn Shortcuts::on_any_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto& event = *static_cast<XEvent*>(xevent);
  if (is_keyboard_mapping(event)) {
    XRefreshKeyboardMapping(&event.xmapping);
    static_cast<Shortcuts*>(data)->schedule_regrab();
  }
  return GDK_FILTER_CONTINUE;
}

// A keyboard with XKB reports its mapping changes as XKB events, which GDK turns into this.
void Shortcuts::on_keys_changed(GdkKeymap*, gpointer data) { static_cast<Shortcuts*>(data)->schedule_regrab(); }

// One change arrives as several notifications (one per changed key); they are taken together.
void Shortcuts::schedule_regrab() {
  if (m_regrab_source == 0) m_regrab_source = g_idle_add(on_regrab, this);
}

gboolean Shortcuts::on_regrab(gpointer data) {
  auto& self = *static_cast<Shortcuts*>(data);
  self.m_regrab_source = 0;
  self.regrab_all();
  return G_SOURCE_REMOVE;
}

result<void> GtkShell::register_shortcut(const ShortcutSpec& spec, std::function<void(KeyTransition)> on_key,
                                         std::function<void(const error&)> on_lost) {
  if (!m_shortcuts) m_shortcuts = std::make_unique<Shortcuts>();
  return m_shortcuts->add(spec, std::move(on_key), std::move(on_lost));
}

}  // namespace pebblo::shell
