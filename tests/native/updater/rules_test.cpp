// The updater's pure rules: versions, the server address, installer names, the hash text,
// and the strict manifest reader.
#include <gtest/gtest.h>

#include "main/app_context.hpp"
#include "updater/installer_file.hpp"
#include "updater/remote_version_info.hpp"
#include "updater/server_address.hpp"
#include "updater/version.hpp"

namespace pebblo::updater {
namespace {

using Numbers = std::vector<std::uint32_t>;

// Runs of ASCII digits become the numbers and whatever lies between them separates, so
// "0.1.4-beta" equals 0.1.4 and is not newer, while "0.1.4-beta.2" gains a fourth number and is.
// The first difference decides: "0.2" wins at its second number, 2 against 1. A run too big for 32
// bits counts as 0, as 4294967296 does, but leading zeros don't make a run too big.
TEST(VersionRule, NumbersAndComparisonAgainstTheProgramsVersion) {
  const struct {
    const char* version;
    Numbers numbers;
    bool newer;
  } cases[] = {
      {"0.1.5", {0, 1, 5}, true},
      {"0.2", {0, 2}, true},
      {"ver1", {1}, true},
      {"0.1.4", {0, 1, 4}, false},
      {"0.1.04", {0, 1, 4}, false},
      {"0.1.4-beta", {0, 1, 4}, false},
      {"0.1.4.1", {0, 1, 4, 1}, true},
      {"0.1.4-beta.2", {0, 1, 4, 2}, true},
      {"0.0.9", {0, 0, 9}, false},
      {"abc", {}, false},
      {"", {}, false},
      {"4294967296.0", {0, 0}, false},
      {"0000000001", {1}, true},
      {"99999999999.1", {0, 1}, false},
      {"\xEF\xBC\x90.\xEF\xBC\x92", {}, false},  // full-width digits separate, they are no digits
  };
  // The newer column holds only against 0.1.4. When the program's version changes, this stops the
  // test first, and the column has to be worked out again.
  ASSERT_STREQ(kCurrentVersion, "0.1.4");
  for (const auto& c : cases) {
    EXPECT_EQ(parse_version_numbers(c.version), c.numbers) << c.version;
    EXPECT_EQ(is_newer_version(c.version, kCurrentVersion), c.newer) << c.version;
  }
}

// The version is held in the app context as well as in the updater's constant; both must change
// together.
TEST(VersionRule, TheUpdatersVersionIsTheIdentitys) {
  EXPECT_EQ(build_app_context().identity.version, kCurrentVersion);
}

TEST(ServerAddress, TheWebUisRule) {
  const struct {
    const char* configured;
    const char* address;
  } cases[] = {
      {"https://u.example/", "https://u.example"},
      {"  https://u.example/base//  ", "https://u.example/base"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:1", "http://localhost:1"},
      {"http://[::1]:2", "http://[::1]:2"},
      {"http://192.168.1.2", "https://pebblo.invalid"},
      {"ftp://u.example", "https://pebblo.invalid"},
      {"", "https://pebblo.invalid"},
      {"not a url", "https://pebblo.invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(server_url_from(c.configured), c.address) << c.configured;
}

// Percent signs are dropped, not decoded: "%20" leaves "20", and a raw space ends the same way
// because the parser encodes it first. The name comes from the path alone, without the query. An
// empty last segment, or one cleaned to "..", which would name the parent folder, gives way to the
// default, where the version loses its spaces too.
TEST(InstallerName, LastSegmentCleanedElseTheVersionsDefault) {
  const struct {
    const char* address;
    const char* version;
    const char* name;
  } cases[] = {
      {"https://h.example/dl/", "1.2.0 beta", "nibbo-setup-1.2.0beta.exe"},
      {"https://h.example/Setup%20v2.exe", "1", "Setup20v2.exe"},
      {"https://h.example/Setup v2.exe", "1", "Setup20v2.exe"},
      {"https://h.example/%E5%AE%89.exe", "1", "E5AE89.exe"},
      {"https://h.example/setup?x=1", "1", "setup"},
      {"https://h.example/a/b/../c.exe", "1", "c.exe"},
      {"https://h.example/..%", "2", "nibbo-setup-2.exe"},  // cleaned to ".."
  };
  for (const auto& c : cases) {
    auto address = url::parse(c.address);
    // The address is dereferenced below, so a failed parse has to end the test here.
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(installer_file_name(*address, c.version), c.name) << c.address;
  }
}

// The result is 64 upper-case hex digits. Whitespace around the text is trimmed, U+3000 included,
// but inside it only the plain space is shown to be removed; a tab there refuses the hash. The
// last case has the right length and fails on its "g" alone.
TEST(ExpectedHash, NormalisedOrRefused) {
  const std::string hex(64, 'a');
  const std::string upper(64, 'A');
  const struct {
    std::string text;
    std::optional<std::string> normalised;
  } cases[] = {
      {hex, upper},
      {"\n" + hex + "\r\n", upper},
      {"\xE3\x80\x80" + hex + "\xE3\x80\x80", upper},  // U+3000 around it
      {hex.substr(0, 32) + " " + hex.substr(32), upper},
      {"", std::nullopt},
      {hex.substr(1), std::nullopt},
      {hex.substr(0, 32) + "\t" + hex.substr(32), std::nullopt},
      {hex.substr(1) + "g", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_sha256(c.text), c.normalised) << c.text;
}

// json::parse keeps the last of two equal keys and skips a byte order mark; here both refuse the
// text, the repeated key at any depth shown. Only JSON's own whitespace may surround the value, so
// a form feed is refused.
TEST(StrictManifest, RefusesWhatTheLenientReaderWouldTake) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {R"({"version":"1","downloadUrl":"https://h/x"})", true},
      {" \t\r\n[1] \n", true},
      {R"({"version":"1","version":"2"})", false},
      {R"({"a":{"k":1,"k":2}})", false},
      {R"([{"k":1},{"k":2}])", true},  // one key per object
      {"\xEF\xBB\xBF{}", false},
      {"", false},
      {"  \n", false},
      {"{} x", false},
      {"\f{}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_strict_json(c.text).has_value(), c.accepted) << c.text;
}

// An object may carry unknown keys, which are dropped, and absent optional fields come back as
// null. An array is read by position and needs exactly nine elements, even when the extra one is
// null. A missing version and a null one give different reasons.
TEST(ManifestRecord, ObjectAndArrayFormsWithTheirTypeRules) {
  const struct {
    const char* value;
    const char* outcome;  // the written-back record, or the reason
  } cases[] = {
      {R"({"version":"1","downloadUrl":"u","channel":"x","notes":null})",
       R"({"appName":null,"platform":null,"version":"1","releaseDate":null,"downloadUrl":"u","sha256":null,"size":null,"required":null,"notes":null})"},
      {R"(["A","win","1","d","u","s","12 MB",true,["a"]])",
       R"({"appName":"A","platform":"win","version":"1","releaseDate":"d","downloadUrl":"u","sha256":"s","size":"12 MB","required":true,"notes":["a"]})"},
      {R"([null,null,"1",null,"u",null,null,null,null,null])",
       "invalid length 10, expected struct RemoteVersionInfo with 9 elements"},
      {R"(["A","win","1","d","u","s","12 MB",true])",
       "invalid length 8, expected struct RemoteVersionInfo with 9 elements"},
      {R"({"downloadUrl":"u"})", "missing field `version`"},
      {R"({"version":null,"downloadUrl":"u"})", "invalid type: null, expected a string"},
      {R"({"version":"1","downloadUrl":"u","size":12})", "invalid type: integer `12`, expected a string"},
      {R"({"version":"1","downloadUrl":"u","notes":["a",1]})", "invalid type: integer `1`, expected a string"},
      {R"({"version":"1","downloadUrl":"u","required":"yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {"7", "invalid type: integer `7`, expected struct RemoteVersionInfo"},
  };
  for (const auto& c : cases) {
    // The plain parser is enough here, as only decode is under test.
    auto info = RemoteVersionInfo::decode(json::parse(c.value));
    // Records are compared as dumped text, so the order of the keys counts as well as their
    // values.
    EXPECT_EQ(info ? info->to_json().dump() : info.error().message, c.outcome) << c.value;
  }
}

}  // namespace
}  // namespace pebblo::updater
