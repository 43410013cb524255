#pragma once

namespace pebblo::shell {

// Has this process's allocator return freed memory once a second rather than ten times. The
// program and the web process (through its extension) each call it once, at start.
void slow_the_scavenger();

}  // namespace pebblo::shell
