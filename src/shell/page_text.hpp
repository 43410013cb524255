#pragma once
// The text a page posts arrives as a JavaScript string in WebKit's context; the message reader
// takes UTF-8. Turning a long one at once holds the main thread (a quarter of a second for
// 16 MB), and with it every other window's calls, which come on the same connection behind it.
#include <jsc/jsc.h>

#include <functional>
#include <optional>
#include <string>

namespace pebblo::shell {

// Calls `done` on the main thread, maybe before this returns, with the text as UTF-8, or with
// none when it is not well-formed text (WebKit's own conversion silently ends the text at a
// lone surrogate) or is longer than any message may be. A short text is read at once, a long
// one a slice per turn of the main loop, so that the other windows' calls queued behind it
// are answered in between (the same window's wait for it: see PageCallOrder).
void read_page_text(JSCValue* text, std::function<void(std::optional<std::string>)> done);

}  // namespace pebblo::shell
