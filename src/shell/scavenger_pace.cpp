#include "shell/scavenger_pace.hpp"

#include <dlfcn.h>

namespace pebblo::shell {
namespace {

// libpas, the allocator under JavaScriptCore and WebKit, returns freed memory to the system
// from a thread that wakes every period for as long as any page is left to return. Each of the
// pet's idle steps frees a little in both processes, so at its own 100 ms that thread never
// sleeps: up to ten wake-ups a second in each, to return memory a second sooner.
constexpr double kOwnPeriodMs = 100;
constexpr double kQuietPeriodMs = 1000;

}  // namespace

void slow_the_scavenger() {
  // Exported by libjavascriptcoregtk, though no header of its declares it. Any other value than
  // the one known means another build of libpas, whose variable is left as it is.
  auto* period = static_cast<double*>(dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds"));
  if (period && *period == kOwnPeriodMs) *period = kQuietPeriodMs;
}

}  // namespace pebblo::shell
