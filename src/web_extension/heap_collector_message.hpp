#pragma once
// The one message between the program and its web-process extension (heap_collector.cpp): sent
// without parameters, answered with the same name once the collection is done, with a boolean:
// whether the engine's caches were emptied too.

namespace pebblo {

inline constexpr const char* kCollectGarbageMessage = "pebblo.collect-garbage";

}  // namespace pebblo
