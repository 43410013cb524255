// Whole bodies cut to what the pages can keep: every string of a JSON body at its limit of
// characters, never inside one, and everything around the strings as the server wrote it.
#include <gtest/gtest.h>

#include <string>

#include "ai_proxy/usable_body.hpp"
#include "main/text_units.hpp"
#include "platform/json.hpp"

namespace pebblo::ai_proxy {
namespace {

TEST(UsableBody, CutsEveryTooLongStringAtItsLimitOfCharacters) {
  // With the limit of 4 used below, the pair case counts a, the emoji, b and c, and drops the
  // second emoji. The number 12345678 stays whole because only strings are cut. A body that does
  // not parse is cut as one text, markup and brackets included, so the broken array keeps just its
  // first four characters.
  const struct {
    const char* name;
    std::string body;
    std::string usable;
  } cases[] = {
      {"a body of no more bytes than the limit is kept as it is", "{ }\n", "{ }\n"},
      {"a string at the limit is kept, a longer one cut", R"({ "a": "abcd", "b" : ["abcdef", 12345678] })",
       R"({ "a": "abcd", "b" : ["abcd", 12345678] })"},
      {"a key is a string too", R"({"abcdefgh": null})", R"({"abcd": null})"},
      {"Chinese and emoji count one character each", "[\"字字字字字\", \"😀😀😀😀😀\"]", "[\"字字字字\", \"😀😀😀😀\"]"},
      {"an escape is one character and is kept whole", R"(["\n\"\\\u5b57\u5b57"])", R"(["\n\"\\\u5b57"])"},
      {"a surrogate pair of escapes is one character", R"(["a\ud83d\ude00bc\ud83d\ude00"])",
       R"(["a\ud83d\ude00bc"])"},
      {"quotes inside a string do not end it", R"(["ab\"\"cdef", "x"])", R"(["ab\"\"", "x"])"},
      {"a body that is no JSON is cut as text", "<html>字字字字字字</html>", "<htm"},
      {"a body that is JSON only in part is no JSON", R"(["abcdefgh")", R"(["ab)"},
  };
  for (const auto& c : cases) EXPECT_EQ(usable_body(c.body, 4), c.usable) << c.name;
}

TEST(UsableBody, AWholeReplyOfMillionsOfCharactersLeavesThePagesMoreThanTheyKeep) {
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "字";
  // The extra braces make choices an array with a single object in it, the shape that is read back
  // below.
  json reply = {{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}}}},
                {"usage", {{"total_tokens", 1}}}};
  // Parsing throws if the cut has damaged the JSON, so this line is a check too.
  const json usable = json::parse(usable_body(reply.dump()));
  const std::string kept = usable["choices"][0]["message"]["content"];
  EXPECT_EQ(count_code_points(kept), kUsableTextChars);
  // What is kept must be the beginning of the text. Since the count above is in code points, a
  // character split at the end would show here or in the parse.
  EXPECT_EQ(kept, text.substr(0, kept.size()));
  EXPECT_EQ(usable["usage"]["total_tokens"], 1);
  EXPECT_GT(kUsableTextChars, 200'000u) << "the pages must still see a reply longer than they keep";
}

}  // namespace
}  // namespace pebblo::ai_proxy
