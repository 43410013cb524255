#include "main/page_message.hpp"

#include <string>
#include <vector>

#include "main/text_units.hpp"
#include "platform/json_builder.hpp"
#include "platform/url/utf8.hpp"

namespace pebblo {
namespace {

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// `\u` + high surrogate at `u` (the index of the "u"), followed by `\u` + low surrogate.
bool is_pair_at(std::string_view text, std::size_t u) {
  return is_high(hex_unit(text, u + 1)) && u + 6 < text.size() && text[u + 5] == '\\' && text[u + 6] == 'u' &&
         is_low(hex_unit(text, u + 7));
}

// A string literal holding a lone surrogate: its ordinal among all the literals of the
// message (keys included) and its contents between the quotes.
struct LoneLiteral {
  std::size_t ordinal;
  std::size_t begin;
  std::size_t end;
};

struct Scan {
  bool is_too_deep = false;
  std::vector<LoneLiteral> literals;
  std::vector<std::size_t> lone_digits;  // where the hex digits of each lone surrogate start
};

// One pass over the text, before any value is built. A malformed text may be scanned wrongly;
// the parser refuses it afterwards either way.
Scan scan(std::string_view text) {
  Scan out;
  std::size_t depth = 0, ordinal = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[' || c == '{') {
      if (++depth > kMaxMessageDepth) {
        out.is_too_deep = true;
        return out;
      }
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '"') {
      const std::size_t begin = i + 1;
      bool has_lone = false;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\') continue;
        if (++i >= text.size() || text[i] != 'u') continue;
        const long unit = hex_unit(text, i + 1);
        if (unit < 0) continue;
        if (is_pair_at(text, i)) {
          i += 10;
          continue;
        }
        if (is_high(unit) || is_low(unit)) {
          out.lone_digits.push_back(i + 1);
          has_lone = true;
        }
        i += 4;
      }
      if (has_lone) out.literals.push_back({ordinal, begin, i});
      ++ordinal;
    }
  }
  return out;
}

// The contents of a literal the parser has accepted, decoded with each lone surrogate kept in
// the three bytes UTF-8 would give it, were it a character.
std::string decode_literal(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out += raw[i];
      continue;
    }
    switch (const char escaped = raw[++i]) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        char32_t c = static_cast<char32_t>(hex_unit(raw, i + 1));
        if (is_pair_at(raw, i)) {
          c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(hex_unit(raw, i + 7)) - 0xDC00);
          i += 6;
        }
        i += 4;
        append_utf8(out, c);
        break;
      }
      default: out += escaped;  // '"', '\\' and '/'
    }
  }
  return out;
}

// The linear value builder, except that the literals with a lone surrogate are taken from the
// original text (the parser read them with each lone surrogate replaced), and the parse stops
// at the first repeated key.
class Builder : public JsonBuilder {
 public:
  Builder(json& root, std::string_view original, const std::vector<LoneLiteral>& literals)
      : JsonBuilder(root, {.is_stopping_at_repeat = true}), m_original(original), m_literals(literals) {}

  bool key(std::string& value) { return JsonBuilder::key(restore(value)); }
  bool string(std::string& value) { return JsonBuilder::string(restore(value)); }

 private:
  std::string& restore(std::string& value) {
    if (m_next < m_literals.size() && m_literals[m_next].ordinal == m_ordinal) {
      const auto& literal = m_literals[m_next++];
      value = decode_literal(m_original.substr(literal.begin, literal.end - literal.begin));
    }
    ++m_ordinal;
    return value;
  }

  std::string_view m_original;
  const std::vector<LoneLiteral>& m_literals;
  std::size_t m_next = 0;
  std::size_t m_ordinal = 0;
};

}  // namespace

std::optional<PageMessage> parse_page_message(std::string_view text) {
  if (text.size() > kMaxMessageBytes) return std::nullopt;
  // JSON has no raw NUL anywhere, and the parser would take one for the end of the text, so
  // that "{…}\0anything" read as the call before it.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  Scan found = scan(text);
  if (found.is_too_deep) return std::nullopt;
  PageMessage read;
  Builder builder(read.value, text, found.literals);
  bool is_parsed = false;
  if (found.lone_digits.empty()) {
    is_parsed = json::sax_parse(text, &builder);
  } else {
    // U+FFFD for the parser only; the builder puts the original back.
    std::string readable(text);
    for (std::size_t at : found.lone_digits) readable.replace(at, 4, "fffd");
    is_parsed = json::sax_parse(readable, &builder);
  }
  if (!is_parsed) return std::nullopt;
  return read;
}

}  // namespace pebblo
