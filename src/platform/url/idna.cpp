/*
 * Turns a domain into its lower-case ASCII form. Domains that are ASCII already and have no "xn--"
 * label are lower-cased here, while the others go through libidn2. Both routes meet in the same
 * closing checks, which refuse an empty result and forbidden characters.
 */
#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "platform/url/encoding.hpp"
#include "platform/url/host.hpp"

namespace pebblo::url::detail {

namespace {

bool is_forbidden_domain(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|': case '%':
      return true;
    default:
      return c <= 0x1F || c == 0x7F;
  }
}

// An ASCII domain none of whose labels is an A-label: UTS 46 would only lower-case it.
bool is_plain_ascii(std::u32string_view domain) {
  std::size_t label_start = 0;
  // i runs one past the end so that the last label, which no dot closes, is tested too: "a.XN--b"
  // is refused at i = 7.
  for (std::size_t i = 0; i <= domain.size(); ++i) {
    if (i < domain.size() && domain[i] > 0x7F) return false;
    if (i == domain.size() || domain[i] == '.') {
      const auto label = domain.substr(label_start, i - label_start);
      if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
          label[3] == '-')
        return false;
      label_start = i + 1;
    }
  }
  return true;
}

struct idn2_deleter {
  void operator()(uint8_t* p) const { idn2_free(p); }
};
using idn2_text = std::unique_ptr<uint8_t, idn2_deleter>;

error domain_error() { return {kInvalidDomain, "域名无效"}; }

}  // namespace

result<std::string> domain_to_ascii(std::u32string_view domain) {
  std::string ascii;
  if (is_plain_ascii(domain)) {
    for (char32_t c : domain) ascii += static_cast<char>(ascii_lower(c));
  } else {
    const std::string utf8 = encode_utf8(domain);
    uint8_t* out = nullptr;
    // Nontransitional processing keeps ß distinct, so "faß.de" becomes "xn--fa-hia.de" and not
    // "fass.de".
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(utf8.c_str()), &out, IDN2_NONTRANSITIONAL);
    // Owned before the error test, so both exits free the buffer.
    idn2_text owned(out);
    if (rc != IDN2_OK || !out) return domain_error();
    ascii = reinterpret_cast<const char*>(out);
  }
  if (ascii.empty()) return domain_error();
  // The result is checked, not the input, because UTS 46 mapping can produce ASCII that was not
  // there before, such as '/' from a fullwidth solidus.
  for (unsigned char c : ascii)
    if (is_forbidden_domain(c)) return error{kInvalidHost, "主机名含有不允许的字符"};
  return ascii;
}

}  // namespace pebblo::url::detail
