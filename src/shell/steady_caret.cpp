// The text caret of the pages and of the program's own dialogs, held steady.
//
// Each blink of WebKit's caret is a whole frame of its window: the page's rendering update, the
// see-through window composited again and handed to the shell, on a desktop without a GPU all of
// it on the CPU, twice a second for as long as a field keeps the focus. GTK's own fields stop
// blinking after a few seconds without typing; WebKit's caret never does. Nor can blinking be
// turned off: with "gtk-cursor-blink" false WebKit repaints the caret on every display-link tick.
// So blinking stays on with a period of days: the caret is drawn when it moves and stays as it is.
// GTK's own fields multiply the period by up to three in a plain int, so a third of the largest
// int is the longest that overflows nowhere (a phase of WebKit's caret lasts four days).
#include <gtk/gtk.h>

#include "shell/gtk_shell.hpp"

namespace pebblo::shell {

void hold_caret_steady() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  // Set by the program, these outrank the desktop's own settings, also when those change later.
  g_object_set(settings, "gtk-cursor-blink", TRUE, "gtk-cursor-blink-time", G_MAXINT / 3, nullptr);
}

}  // namespace pebblo::shell
