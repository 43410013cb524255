/*
 * Checks the Base64 encoder in two ways: short inputs against fixed texts, which pin the alphabet
 * and the padding, and a longer input by decoding it back. Encoding appends to a string that the
 * caller owns, so one test starts from an empty string and the other from a data URL prefix that
 * must survive.
 */
#include <gtest/gtest.h>

#include "capture/png_reader.hpp"
#include "screenshot/base64.hpp"

namespace pebblo::testing {
namespace {

std::string encode(std::string_view bytes) {
  std::string out;
  append_base64(out, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return out;
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
      {std::string(3, '\0'), "AAAA"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(encode(bytes), text);
    EXPECT_EQ(base64_length(bytes.size()), text.size()) << text;
  }
}

TEST(Base64, AppendsAfterWhatIsThereAndRoundTripsEveryByte) {
  // 769 bytes leave one over after the groups of three, so the padding is covered. As 131 is odd,
  // each run of 256 bytes holds every byte value once.
  std::vector<std::uint8_t> all(256 * 3 + 1);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i * 131 + (i >> 8));
  std::string out = "data:image/png;base64,";
  append_base64(out, all);
  ASSERT_TRUE(out.starts_with("data:image/png;base64,"));
  // The prefix is 22 characters long.
  const std::string text = out.substr(22);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
  EXPECT_EQ(base64_decode(text), all);
}

}  // namespace
}  // namespace pebblo::testing
