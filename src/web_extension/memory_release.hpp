#pragma once
// What the web process gives back once the pages have gone quiet after use.
#include <JavaScriptCore/JavaScript.h>

namespace pebblo::web_extension {

// Collects the pages' whole JavaScript heap. When the process has grown by more than a set
// amount since the engine's caches were last emptied (or they never were), empties them too,
// and says so. On the main thread.
bool let_go(JSGlobalContextRef context);

}  // namespace pebblo::web_extension
