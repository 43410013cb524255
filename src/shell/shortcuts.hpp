#pragma once
// System-wide keyboard shortcuts as key grabs on the X root window.
#include <gdk/gdk.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "main/shell_backend.hpp"
#include "platform/result.hpp"
#include "shell/glib_handle.hpp"

union _XEvent;  // Xlib's XEvent, kept out of this header

namespace pebblo::shell {

class Shortcuts {
 public:
  Shortcuts();
  ~Shortcuts();
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

  result<void> add(const ShortcutSpec& spec, std::function<void(KeyTransition)> on_key,
                   std::function<void(const error&)> on_lost);

 private:
  struct Grab {
    ShortcutSpec spec;
    unsigned keycode = 0;
    unsigned modifiers = 0;
    std::function<void(KeyTransition)> on_key;
    std::function<void(const error&)> on_lost;
  };
  result<void> grab(Grab& grab);
  void ungrab(const Grab& grab);
  void regrab_all();
  void report(const _XEvent& event);
  void schedule_regrab();
  // The modifier sets each combination is grabbed with: alone, with CapsLock, NumLock, both.
  std::array<unsigned, 4> lock_variants() const;

  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  static GdkFilterReturn on_any_event(GdkXEvent* xevent, GdkEvent* event, gpointer data);
  static void on_keys_changed(GdkKeymap* keymap, gpointer data);
  static gboolean on_regrab(gpointer data);

  std::vector<Grab> m_grabs;
  unsigned m_ignored = 0;  // NumLock and CapsLock: a shortcut works whatever their state
  bool m_is_repeat_detectable = false;
  guint m_regrab_source = 0;
  scoped_signal m_keys_changed;
};

}  // namespace pebblo::shell
