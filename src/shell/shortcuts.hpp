#pragma once
// System-wide keyboard shortcuts as key grabs on the X root window.
#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <vector>

#include "main/shell_backend.hpp"
#include "platform/result.hpp"

namespace pebblo::shell {

class Shortcuts {
 public:
  Shortcuts();
  ~Shortcuts();
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

  result<void> add(const ShortcutSpec& spec, std::function<void(ButtonState)> handler);

 private:
  static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent* event, gpointer data);

  struct Grab {
    unsigned keycode = 0;
    unsigned modifiers = 0;
    std::function<void(ButtonState)> handler;
  };
  std::vector<Grab> m_grabs;
  unsigned m_ignored = 0;  // NumLock and CapsLock: a shortcut works whatever their state
};

}  // namespace pebblo::shell
