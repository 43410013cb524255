// The posted text as the message reader gets it: whole, in UTF-8, with a surrogate pair never
// split where a long text is cut into slices, and refused where WebKit's conversion would
// silently end it early.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main/page_message.hpp"
#include "shell/glib_handle.hpp"
#include "shell/page_text.hpp"

namespace pebblo::shell {
namespace {

struct Read {
  bool done = false;
  std::optional<std::string> text;
  bool other_ran_before_done = false;
};

// Evaluates `script` to a string in a context of its own and reads it, turning the main loop
// until the read is done.
Read read_script(const std::string& script) {
  gobject_ptr<JSCContext> context(jsc_context_new());
  gobject_ptr<JSCValue> value(jsc_context_evaluate(context.get(), script.c_str(), -1));
  EXPECT_TRUE(jsc_value_is_string(value.get())) << script;
  Read read;
  read_page_text(value.get(), [&read](std::optional<std::string> text) {
    read.done = true;
    read.text = std::move(text);
  });
  // Work that arrives after a long read began gets its turn before the read ends.
  bool other_ran = false;
  g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
  }, &other_ran, nullptr);
  if (read.done) g_main_context_iteration(nullptr, FALSE);
  while (!read.done) {
    g_main_context_iteration(nullptr, TRUE);
    if (!read.done) read.other_ran_before_done = read.other_ran_before_done || other_ran;
  }
  return read;
}

std::string times(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

constexpr std::size_t kSlice = 1 << 18;
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

TEST(PageText, ReadsTheTextWhole) {
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
  };
  const Case cases[] = {
      {"short", R"('{"name":"ping"}')", R"({"name":"ping"})"},
      {"empty", "''", ""},
      {"short with CJK and emoji", R"('开\u{1F600}')", "\xE5\xBC\x80" + kGrin},
      {"a NUL is kept for the reader to refuse", R"('{"name":"a"}\u0000junk')", std::string("{\"name\":\"a\"}\0junk", 17)},
      {"long ASCII", "'x'.repeat(" + std::to_string(3 * kSlice + 5) + ")", std::string(3 * kSlice + 5, 'x')},
      {"a pair across each slice's end", "'a'.repeat(" + std::to_string(kSlice - 1) + ") + '\\u{1F600}'.repeat(" +
                                             std::to_string(kSlice) + ")",
       std::string(kSlice - 1, 'a') + times(kGrin, kSlice)},
      {"long CJK", "'开'.repeat(" + std::to_string(kSlice + 7) + ")", times("\xE5\xBC\x80", kSlice + 7)},
  };
  for (const auto& c : cases) {
    Read read = read_script(c.script);
    ASSERT_TRUE(read.text.has_value()) << c.name;
    EXPECT_EQ(read.text->size(), c.expected.size()) << c.name;
    EXPECT_TRUE(*read.text == c.expected) << c.name;
  }
}

TEST(PageText, RefusesWhatCannotBeReadWhole) {
  const std::string long_prefix = "'x'.repeat(" + std::to_string(2 * kSlice) + ")";
  const std::pair<const char*, std::string> cases[] = {
      {"a lone high surrogate", R"('{"name":"a"}\ud800')"},
      {"a lone low surrogate", R"('ab\udc00cd')"},
      {"a lone surrogate deep in a long text", long_prefix + " + '\\ud83d' + 'y'.repeat(10)"},
      {"a lone high surrogate at a slice's end", "'a'.repeat(" + std::to_string(kSlice - 1) + ") + '\\ud83d' + 'b'.repeat(9)"},
      {"more units than any message may have", "'x'.repeat(" + std::to_string(kMaxMessageBytes + 1) + ")"},
      {"fewer units, but more UTF-8 bytes than the cap", "'é'.repeat(" + std::to_string(kMaxMessageBytes / 2 + 1) + ")"},
  };
  for (const auto& [name, script] : cases) {
    Read read = read_script(script);
    EXPECT_FALSE(read.text.has_value()) << name;
  }
}

TEST(PageText, ALongTextLetsOtherWorkRunBetweenItsSlices) {
  EXPECT_TRUE(read_script("'x'.repeat(" + std::to_string(4 * kSlice) + ")").other_ran_before_done);
}

}  // namespace
}  // namespace pebblo::shell
