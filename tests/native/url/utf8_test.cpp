#include <gtest/gtest.h>

#include <string>

#include "platform/url/utf8.hpp"

namespace {

// Each maximal invalid subpart is one U+FFFD, as a browser's TextDecoder counts them.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::string bytes, expected;
  } cases[] = {
      {"\x61\xFF\x62\xE4\xBD", "a" + fffd + "b" + fffd},       // a lone bad byte; a cut-off 3-byte sequence
      {"\xE4\xBD\xA0", "\xE4\xBD\xA0"},                          // 你 stays
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // a 4-byte sequence stays
      {"\xF0\x9F\x98", fffd},                                    // cut off: one replacement
      {"\xE0\x80\x80", fffd + fffd + fffd},                      // over-long: lead and each tail alone
      {"\xC0\xAF", fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},                      // an encoded surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},           // above U+10FFFF
      {"\xE4\xBD" "a", fffd + "a"},                              // cut off by an ASCII byte
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pebblo::utf8_lossy(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

}  // namespace
