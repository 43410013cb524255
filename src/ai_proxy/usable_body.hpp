#pragma once
// What of a whole response body the pages can use. They keep at most 200,000 characters of one
// reply (`replyLimit` in ui/ai/replyLimit.ts) and cut it at a grapheme, looking a few dozen
// characters past the cut; a longer text only costs. A body of millions of characters, written
// to one reply text, turned into a page value and parsed twice, held the main thread and the web
// process that every window shares for a quarter of a second or more.
#include <cstddef>
#include <string>

namespace pebblo::ai_proxy {

// Past the pages' limit, so that they still see a text that is too long and cut it themselves.
inline constexpr std::size_t kUsableTextChars = 201'000;

// `body` (well-formed UTF-8) with every string of a JSON body, keys included, cut to its first
// `max_chars` code points, the rest of the text byte for byte as it was; a body that is no JSON
// is cut to its first `max_chars` code points. A body of `max_chars` bytes or fewer cannot
// hold a longer text and comes back as it is.
std::string usable_body(std::string body, std::size_t max_chars = kUsableTextChars);

}  // namespace pebblo::ai_proxy
