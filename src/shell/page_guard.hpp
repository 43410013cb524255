#pragma once
// Keeps every page on the app origin: no navigation away, no new windows, no navigation
// items in the context menu. (A crashed web process is the shell's: view_recovery.cpp.)
#include <webkit2/webkit2.h>

namespace pebblo::shell {

void guard_page(WebKitWebView* view);

}  // namespace pebblo::shell
