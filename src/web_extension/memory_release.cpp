#include "web_extension/memory_release.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

// Exported by libjavascriptcoregtk but declared only in WebKit's private JSBasePrivate.h, which
// is not installed. Unlike the public JSGarbageCollect, which only brings the next collection
// forward, it runs a full collection and sweep before it returns.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace pebblo::web_extension {
namespace {

// A collection leaves what the engine keeps beside the heap for the pages it drew: the code it
// compiled and its style, font and resource caches. Each visit of a tab of 100 to-dos kept
// about a megabyte there, and 300 switches between the dialog's tabs 50-85 MB, none of it given
// back. WTF's memory-pressure handler empties them as WebKit does when the system runs out of
// memory, but that holds every window for about 200 ms (a collection alone: about 20), and the
// pages run slower until their code is compiled again. So it is done only once the process has
// grown by this much since it was last done.
constexpr std::size_t kGrowthKiB = 20 * 1024;

// The handler's C++ symbols, exported by libjavascriptcoregtk, declared in no installed header.
// Enum classes on bool (Critical, Synchronous) are passed as bools.
using Singleton = void* (*)();
using ReleaseMemory = void (*)(void* handler, bool critical, bool synchronous);
using ReleaseFreeMemory = void (*)();

struct Engine {
  Singleton handler = nullptr;
  ReleaseMemory release_memory = nullptr;
  ReleaseFreeMemory release_free_memory = nullptr;
};

template <typename F>
F find(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

const Engine& engine() {
  static const Engine found{
      find<Singleton>("_ZN3WTF21MemoryPressureHandler9singletonEv"),
      find<ReleaseMemory>("_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"),
      find<ReleaseFreeMemory>("_ZN3WTF27releaseFastMallocFreeMemoryEv"),
  };
  return found;
}

// The process's anonymous memory, or nothing when it cannot be read.
std::optional<std::size_t> anonymous_kib() {
  constexpr std::string_view kKey = "Anonymous:";
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.starts_with(kKey)) return std::strtoull(line.c_str() + kKey.size(), nullptr, 10);
  return std::nullopt;
}

// The least the process held since the caches were last emptied; none before the first time.
std::optional<std::size_t> low_mark;

}  // namespace

bool let_go(JSGlobalContextRef context) {
  const Engine& wtf = engine();
  if (context) JSSynchronousGarbageCollectForDebugging(context);
  if (!wtf.handler || !wtf.release_memory) return false;
  // What the collection freed goes back now rather than at the allocator's next round, so that
  // it is not counted as growth.
  if (wtf.release_free_memory) wtf.release_free_memory();
  const auto now = anonymous_kib();
  if (!now) return false;
  if (low_mark && *now <= *low_mark + kGrowthKiB) {
    low_mark = std::min(*low_mark, *now);
    return false;
  }
  wtf.release_memory(wtf.handler(), true, true);
  // What the emptying freed goes back now too: left to the allocator's own rounds, a second
  // apart, it took 10 s and more on a loaded machine, and the low mark read before that counted
  // it as kept.
  if (wtf.release_free_memory) wtf.release_free_memory();
  low_mark = anonymous_kib().value_or(*now);
  return true;
}

}  // namespace pebblo::web_extension
