#pragma once
// UTF-8 the way the web platform reads it: every maximal invalid subpart of the bytes
// becomes one U+FFFD, so what we decode matches what a page's TextDecoder would show.
#include <string>
#include <string_view>

namespace pebblo {

std::u32string decode_utf8(std::string_view bytes);
// The same decoding, written back as well-formed UTF-8.
std::string utf8_lossy(std::string_view bytes);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);

}  // namespace pebblo
