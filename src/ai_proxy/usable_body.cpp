#include "ai_proxy/usable_body.hpp"

#include <string_view>

#include "main/text_units.hpp"
#include "platform/json.hpp"

namespace pebblo::ai_proxy {
namespace {

// Past one character of a string literal of valid JSON starting at `at`: an escape (a pair of
// surrogate escapes is one character) or one UTF-8 sequence.
std::size_t after_character(std::string_view text, std::size_t at) {
  if (text[at] != '\\') {
    (void)next_code_point(text, at);
    return at;
  }
  if (text[at + 1] != 'u') return at + 2;
  const long unit = hex_unit(text, at + 2);
  const bool is_pair = unit >= 0xD800 && unit <= 0xDBFF && at + 7 < text.size() && text[at + 6] == '\\' &&
                       text[at + 7] == 'u' && hex_unit(text, at + 8) >= 0xDC00 && hex_unit(text, at + 8) <= 0xDFFF;
  return at + (is_pair ? 12 : 6);
}

}  // namespace

std::string usable_body(std::string body, std::size_t max_chars) {
  if (body.size() <= max_chars) return body;
  if (!json::accept(body)) return std::string(first_code_points(body, max_chars));
  const std::string_view text = body;
  std::string out;
  std::size_t copied = 0;  // the text before this is in `out` or left out
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '"') continue;
    std::size_t count = 0, cut = std::string_view::npos;
    for (++at; text[at] != '"'; ++count) {
      if (count == max_chars) cut = at;
      at = after_character(text, at);
    }
    if (cut == std::string_view::npos) continue;
    out.append(text, copied, cut - copied);
    copied = at;  // the closing quote stays
  }
  if (copied == 0) return body;
  out.append(text, copied);
  return out;
}

}  // namespace pebblo::ai_proxy
