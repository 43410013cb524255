#pragma once
// Catches the X errors of a few requests instead of letting Xlib's default handler end the
// process (a GetImage outside the screen, an shm attach on a remote display). Replaces the
// process-wide handler for its lifetime and puts the previous one (GDK's) back.
#include <X11/Xlib.h>

namespace pebblo::x11 {

class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : m_display(display) {
    XSync(m_display, False);
    s_error = 0;
    m_previous = XSetErrorHandler(&ErrorTrap::handle);
  }
  ~ErrorTrap() {
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to have handled every request so far; true when any of them failed.
  bool failed() {
    XSync(m_display, False);
    return s_error != 0;
  }

 private:
  static int handle(Display*, XErrorEvent* event) {
    if (s_error == 0) s_error = event->error_code;
    return 0;
  }

  Display* m_display;
  XErrorHandler m_previous;
  static inline int s_error = 0;
};

}  // namespace pebblo::x11
