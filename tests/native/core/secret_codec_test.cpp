// The credential blob (UTF-16LE, strict on the way back), blank key names and target names.
#include <gtest/gtest.h>

#include "main/secret_codec.hpp"

namespace pebblo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct BlobCase {
  const char* what;
  std::string text;
  Bytes blob;
};

// gtest finds this overload by the argument's type and prints the case by name; without it a
// failure would show the bytes of the struct.
void PrintTo(const BlobCase& c, std::ostream* os) { *os << c.what; }

class BlobTest : public ::testing::TestWithParam<BlobCase> {};

TEST_P(BlobTest, EncodesAndDecodesBack) {
  const BlobCase& c = GetParam();
  // Both directions are held against the same fixed bytes, so a mistake made alike in encoding and
  // decoding cannot cancel itself out.
  EXPECT_EQ(encode_credential_blob(c.text), c.blob);
  auto back = decode_credential_blob(c.blob);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, c.text);
}

// Each unit is stored low byte first: U+79D8 is D8 79. U+1F600 lies above FFFF, so 10000 is taken
// off, leaving F600; its upper ten bits give D800 + 3D = D83D and its lower ten DC00 + 200 = DE00,
// stored as 3D D8 00 DE. The text with the inner NUL needs its length spelled out, or the string
// would end after "a".
INSTANTIATE_TEST_SUITE_P(
    Texts, BlobTest,
    ::testing::Values(BlobCase{"empty", "", {}},
                      BlobCase{"ascii", "sk-A", {'s', 0, 'k', 0, '-', 0, 'A', 0}},
                      BlobCase{"two-byte and three-byte UTF-8", "é秘", {0xE9, 0x00, 0xD8, 0x79}},
                      BlobCase{"outside the BMP as a surrogate pair", "😀", {0x3D, 0xD8, 0x00, 0xDE}},
                      BlobCase{"an inner NUL is a character", std::string("a\0b", 3), {'a', 0, 0, 0, 'b', 0}},
                      BlobCase{"the acceptance text", "秘密😀", {0xD8, 0x79, 0xC6, 0x5B, 0x3D, 0xD8, 0x00, 0xDE}}));

struct ReadCase {
  const char* what;
  Bytes blob;
  const char* text;  // nullptr: refused as a lone surrogate
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

class ForeignBlobTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ForeignBlobTest, ReadsStrictly) {
  const ReadCase& c = GetParam();
  auto text = decode_credential_blob(c.blob);
  // A null text marks a blob that must be refused as a whole, with no partly decoded text. An
  // empty text is a successful read.
  if (!c.text) {
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().message, "invalid utf-16: lone surrogate found");
    return;
  }
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, c.text);
}

// Bytes are taken in pairs and a last single one is dropped, so 'a' alone holds no unit at all. In
// the cut pair 3D D8 00 the drop leaves D83D without its low half, which is refused like any lone
// surrogate. Of two high surrogates in a row the first has no partner, although the second does.
INSTANTIATE_TEST_SUITE_P(
    Blobs, ForeignBlobTest,
    ::testing::Values(ReadCase{"an odd trailing byte is ignored", {'a', 0, 'b'}, "a"},
                      ReadCase{"a single byte reads as empty", {'a'}, ""},
                      ReadCase{"a lone high surrogate", {0x00, 0xD8}, nullptr},
                      ReadCase{"a lone low surrogate", {0x00, 0xDC}, nullptr},
                      ReadCase{"a high surrogate before a plain unit", {0x3D, 0xD8, 'a', 0}, nullptr},
                      ReadCase{"two high surrogates", {0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, nullptr},
                      ReadCase{"a pair cut by the odd byte", {0x3D, 0xD8, 0x00}, nullptr}));

// A single character that is not white space makes a key usable, so " k " is not blank. Characters
// that merely look empty, such as U+200B, count as characters.
TEST(BlankKey, IsEmptyOrUnicodeWhiteSpaceOnly) {
  struct Case {
    const char* key;
    bool blank;
  };
  const Case cases[] = {
      {"", true},
      {" ", true},
      {"  ", true},
      {"\t\n\r\v\f", true},
      {"\u3000", true},        // ideographic space
      {"\u00a0\u2007\u202f", true},
      {"\u2028\u2029\u0085", true},
      {"\ufeff", false},       // a byte-order mark is not white space
      {"\u200b", false},       // nor is a zero-width space
      {"\u180e", false},
      {" k ", false},
      {"k", false},
      {"\xff", false},         // a malformed byte is a character, not space
  };
  for (const auto& c : cases) EXPECT_EQ(is_blank_key(c.key), c.blank) << '"' << c.key << '"';
}

TEST(CredentialTarget, KeepsTheKeyExactlyAsPassed) {
  // The target is the key with "pebblo/" in front. Colons stay, and so do outer spaces, so "k" and
  // " k " name two different items.
  EXPECT_EQ(make_credential_target("ai-profile:default-ai-profile:api-key"),
            "pebblo/ai-profile:default-ai-profile:api-key");
  EXPECT_EQ(make_credential_target(" k "), "pebblo/ k ");
}

}  // namespace
}  // namespace pebblo::testing
