#pragma once
// The monitors as RandR 1.5 lists them. GDK leaves out monitors that have no output of their
// own, such as those made with `xrandr --setmonitor NAME GEOMETRY none`; desktops and window
// managers do not, so window placement must not either.
#include <gdk/gdk.h>

#include <vector>

#include "platform/platform.hpp"

namespace pebblo::shell {

// In physical pixels, each with GDK's scale factor; empty without RandR 1.5 or off X11.
std::vector<Monitor> randr_monitors(GdkDisplay* display, int scale);

}  // namespace pebblo::shell
