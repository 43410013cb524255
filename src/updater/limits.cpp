#include "updater/limits.hpp"

#include <cstdlib>
#include <string>

namespace pebblo::updater {

namespace {

using std::chrono::seconds;

// Test builds shorten the waiting limits (the check's overall one and the download's
// stall) so a trickling server needs no minute to prove them.
seconds shortened(seconds normal) {
#ifdef PEBBLO_TEST_BUILD
  if (const char* text = std::getenv("PEBBLO_TEST_UPDATE_LIMIT_SECONDS")) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && value > 0) return seconds(value);
  }
#endif
  return normal;
}

}  // namespace

http::Limits check_limits() {
  http::Limits limits;
  limits.connect = seconds(15);
  limits.total = shortened(seconds(30));
  limits.max_body_bytes = kManifestCapBytes;
  return limits;
}

http::Limits download_limits() {
  http::Limits limits;
  limits.connect = seconds(30);
  limits.low_speed_bytes = 1024;
  limits.low_speed_time = shortened(seconds(60));
  limits.max_body_bytes = kInstallerCapBytes;
  return limits;
}

}  // namespace pebblo::updater
