/*
 * Turns JSON values from a page into typed results, or into texts that say what was wrong. The
 * read functions and CText::decode return the bare reason for a mismatch, worded by invalid_type
 * or invalid_value around describe_value. Args looks a key up in the call's arguments, and its get
 * template picks the reader for the requested type and passes a failure through invalid, which
 * puts the key and command in front. No reader converts between JSON types.
 */
#include "main/args.hpp"

#include <charconv>
#include <cstdio>
#include <limits>

#include "main/text_units.hpp"

namespace pebblo {
namespace {

// Shortest round-trip digits laid out the way the pages' JSON writer prints a float:
// plain notation while the decimal exponent is small ("180.5", "200.0", "0.0001"),
// scientific beyond it ("1e20", "1.5e-7").
std::string format_float(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return "NaN";
  std::string sci(buf, end);  // "-1.805e+02"
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  auto e = sci.find('e');
  std::string digits = sci.substr(0, e);
  if (auto dot = digits.find('.'); dot != std::string::npos) digits.erase(dot, 1);
  int exponent = std::stoi(sci.substr(e + 1));
  // For 180.5 the digits are 1805 and the exponent is 2, so kk is 3 and k is -1: the value is 1805
  // times ten to the power k, with the point after the third digit.
  const int length = static_cast<int>(digits.size());
  const int kk = exponent + 1;  // position of the decimal point after the first digit
  const int k = kk - length;    // exponent of the last digit
  std::string out;
  // 200.0 has the single digit 2, kk 3 and k 2, so two zeros are filled in. The added ".0" keeps a
  // whole float distinct from an integer in the message. 1e15 (kk 16) is still plain, 1e16 is not.
  if (k >= 0 && kk <= 16) {
    out = digits + std::string(k, '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out = digits.substr(0, kk) + "." + digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    // 0.0001 has kk -3 and gets three zeros before its digit; 1e-6 has kk -5 and falls to the
    // scientific form.
    out = "0." + std::string(-kk, '0') + digits;
  } else {
    out = digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(kk - 1);
  }
  return sign + out;
}

// A text as a debug quote shows it: escapes for quotes, backslashes and control characters.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", c);
      out += hex;
    } else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      // C1 control characters (U+0080..U+009F)
      char hex[16];
      // In UTF-8 these characters are 0xC2 followed by a byte equal to their code point, so the
      // second byte alone gives the number, and the extra step of i skips it.
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned char>(s[i + 1]));
      out += hex;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string describe_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
    case json::value_t::string: return "string " + quote(value.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "byte array";
  }
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

std::string invalid_value(const json& value, std::string_view expected) {
  return "invalid value: " + describe_value(value) + ", expected " + std::string(expected);
}

namespace {

// The one malformed form a page's text can arrive in: a lone surrogate.
result<void> check_text(const std::string& text) {
  // next_code_point moves `at` forward itself, which is why the loop header has no step.
  for (std::size_t at = 0; at < text.size();)
    if (!next_code_point(text, at)) return error{0, "invalid utf-16: lone surrogate found"};
  return {};
}

}  // namespace

result<std::string> read_text(const json& value) {
  if (!value.is_string()) return error{0, invalid_type(value, "a string")};
  const auto& text = value.get_ref<const std::string&>();
  if (auto checked = check_text(text); !checked) return checked.error();
  return text;
}

result<void> check_texts_within(const json& value) {
  // A stack of its own: a page's value may be nested as deep as a message can be.
  std::vector<const json*> waiting{&value};
  // Keys are checked at once and values wait their turn. The order of the visit does not show,
  // because every failure carries the same text. The pointers stay valid since `value` is not
  // changed meanwhile.
  while (!waiting.empty()) {
    const json& at = *waiting.back();
    waiting.pop_back();
    if (at.is_string()) {
      if (auto checked = check_text(at.get_ref<const std::string&>()); !checked) return checked;
    } else if (at.is_object()) {
      for (auto it = at.begin(); it != at.end(); ++it) {
        if (auto checked = check_text(it.key()); !checked) return checked;
        waiting.push_back(&it.value());
      }
    } else if (at.is_array()) {
      for (const auto& item : at) waiting.push_back(&item);
    }
  }
  return {};
}

result<bool> read_bool(const json& value) {
  if (!value.is_boolean()) return error{0, invalid_type(value, "a boolean")};
  return value.get<bool>();
}

result<std::uint32_t> read_u32(const json& value) {
  constexpr auto max = std::numeric_limits<std::uint32_t>::max();
  // Unsigned must be tested first, because is_number_integer is also true for unsigned values. A
  // float such as 200.0 matches neither test and ends as an invalid type, while -1 is an invalid
  // value.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > max) return error{0, invalid_value(value, "u32")};
    return static_cast<std::uint32_t>(v);
  }
  if (value.is_number_integer()) {  // a signed value: in range only when not negative
    auto v = value.get<std::int64_t>();
    if (v < 0 || static_cast<std::uint64_t>(v) > max) return error{0, invalid_value(value, "u32")};
    return static_cast<std::uint32_t>(v);
  }
  return error{0, invalid_type(value, "u32")};
}

result<std::int32_t> read_i32(const json& value) {
  constexpr auto min = std::numeric_limits<std::int32_t>::min();
  constexpr auto max = std::numeric_limits<std::int32_t>::max();
  // The order matters here too: 18446744073709551615 read as a signed 64-bit number would become
  // -1 and pass the range check below.
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(max)) return error{0, invalid_value(value, "i32")};
    return static_cast<std::int32_t>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v < min || v > max) return error{0, invalid_value(value, "i32")};
    return static_cast<std::int32_t>(v);
  }
  return error{0, invalid_type(value, "i32")};
}

result<CText> CText::decode(const json& value) {
  auto text = read_text(value);
  if (!text) return text.error();
  // The whole text is searched, but the message quotes only its start, so a NUL further on is
  // refused without being visible there. Shortening comes before escaping, so no escape is cut in
  // half.
  if (text->find('\0') != std::string::npos)
    return error{0, "invalid value: string " + quote(quote_name(*text)) + ", expected a string without NUL characters"};
  return CText{std::move(*text)};
}

// Counts code points, not bytes, so a multi-byte character is never split.
std::string quote_name(std::string_view name) { return std::string(first_code_points(name, 200)); }

// Keeps a pointer to `args`, not a copy, so the JSON must outlive the reader. With anything but an
// object the pointer is null and every lookup finds nothing.
Args::Args(std::string_view command, const json& args, const std::vector<DuplicateKey>* duplicates)
    : m_command(command), m_args(args.is_object() ? &args : nullptr), m_duplicates(duplicates) {}

// Matches only a repeat directly inside the argument itself: for key "payload" the pointer
// "/payload" fits, "/payload/body" does not. The length test comes first and makes reading the
// first character valid.
const DuplicateKey* Args::duplicate_in(std::string_view key) const {
  if (!m_duplicates) return nullptr;
  for (const auto& repeat : *m_duplicates)
    if (repeat.where.size() == key.size() + 1 && repeat.where[0] == '/' && repeat.where.substr(1) == key) return &repeat;
  return nullptr;
}

// Null means the key is absent. A key written with a JSON null yields a pointer to that null
// value, which get treats as none for an optional text and as a type mismatch for a plain one.
const json* Args::find(std::string_view key) const {
  if (!m_args) return nullptr;
  auto it = m_args->find(key);
  return it == m_args->end() ? nullptr : &*it;
}

// Wrapped by invalid like any other failure, so the text names command and key twice: "invalid
// args `size` for command `resize_pet`: command resize_pet missing required key size".
error Args::missing(std::string_view key) const {
  return invalid(key, error{0, "command " + m_command + " missing required key " + std::string(key)});
}

error Args::invalid(std::string_view key, const error& reason) const {
  return error{0, "invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + reason.message};
}

}  // namespace pebblo
