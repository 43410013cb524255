#include "shell/portable/web_process_memory.hpp"

namespace pebblo::shell {

std::vector<EnvironmentSetting> web_process_memory_settings() {
  return {
      // JavaScriptCore's optimising tiers (DFG and FTL) keep a second and third copy of each hot
      // function with the profiles they were built from, about 14 MB here and more the longer
      // the program runs. The pages' work is bursts that the interpreter and baseline JIT carry:
      // without those tiers no large reply, scroll or start was measured slower.
      {"JSC_useDFGJIT", "0"},
      // A heap that starts collecting after 4 MiB of new objects rather than 32: the six pages'
      // heap holds about 25 MB, so each collection comes sooner and finds less to do.
      {"JSC_largeHeapSize", "4194304"},
      // glibc's allocator gives each thread that allocates (llvmpipe's rasterizer threads,
      // Skia's painting threads) an arena of its own, and each keeps what it has freed.
      {"MALLOC_ARENA_MAX", "2"},
  };
}

}  // namespace pebblo::shell
