#pragma once
// The one message between the program and its web-process extension (heap_collector.cpp): sent
// without parameters, answered with the same name once the collection is done.

namespace pebblo {

inline constexpr const char* kCollectGarbageMessage = "pebblo.collect-garbage";

}  // namespace pebblo
