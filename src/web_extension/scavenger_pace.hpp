#pragma once

namespace pebblo {

// Has the web process's allocator return freed memory once a second rather than ten times.
void slow_the_scavenger();

}  // namespace pebblo
