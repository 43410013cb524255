#include "shell/page_text.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "main/page_message.hpp"
#include "shell/glib_handle.hpp"

namespace pebblo::shell {
namespace {

// About 1.5 ms of converting each; the calls behind a long message wait for one slice at most.
constexpr int kSliceUnits = 1 << 18;

using Done = std::function<void(std::optional<std::string>)>;

// The methods are called in WebKit's own context of the program side, which no page can reach,
// so they are the built-in ones.
gobject_ptr<JSCValue> call(JSCValue* text, const char* method) {
  return gobject_ptr<JSCValue>(jsc_value_object_invoke_method(text, method, G_TYPE_NONE));
}

gobject_ptr<JSCValue> call(JSCValue* text, const char* method, int a) {
  return gobject_ptr<JSCValue>(jsc_value_object_invoke_method(text, method, G_TYPE_INT, a, G_TYPE_NONE));
}

gobject_ptr<JSCValue> call(JSCValue* text, const char* method, int a, int b) {
  return gobject_ptr<JSCValue>(
      jsc_value_object_invoke_method(text, method, G_TYPE_INT, a, G_TYPE_INT, b, G_TYPE_NONE));
}

// In UTF-16 code units; -1 when it cannot be read.
std::int64_t length_of(JSCValue* text) {
  gobject_ptr<JSCValue> length(jsc_value_object_get_property(text, "length"));
  return length && jsc_value_is_number(length.get()) ? static_cast<std::int64_t>(jsc_value_to_double(length.get())) : -1;
}

bool is_well_formed(JSCValue* text) {
  auto answer = call(text, "isWellFormed");
  // A WebKit without the method: the text is taken as it is, as before the check.
  return !answer || !jsc_value_is_boolean(answer.get()) || jsc_value_to_boolean(answer.get());
}

bool is_high_surrogate_at(JSCValue* text, std::int64_t at) {
  auto code = call(text, "charCodeAt", static_cast<int>(at));
  if (!code || !jsc_value_is_number(code.get())) return false;
  const double unit = jsc_value_to_double(code.get());
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The bytes form keeps a NUL in the text, which then fails the reader like any control
// character, where a C string would end the message there.
bool append_utf8(JSCValue* text, std::string& out) {
  gbytes_ptr bytes(jsc_value_to_string_as_bytes(text));
  if (!bytes) return false;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  if (size > 0) out.append(data, size);
  return out.size() <= kMaxMessageBytes;
}

struct SlicedText {
  gobject_ptr<JSCValue> text;
  std::int64_t length = 0;
  std::int64_t at = 0;
  std::string out;
  Done done;
};

gboolean read_next_slice(gpointer data) {
  auto* read = static_cast<SlicedText*>(data);
  std::int64_t end = std::min(read->at + kSliceUnits, read->length);
  // The text is well-formed, so a high surrogate before the cut has its low half after it.
  if (end < read->length && is_high_surrogate_at(read->text.get(), end - 1)) --end;
  auto slice = call(read->text.get(), "substring", static_cast<int>(read->at), static_cast<int>(end));
  const bool ok = slice && jsc_value_is_string(slice.get()) && append_utf8(slice.get(), read->out);
  read->at = end;
  if (ok && end < read->length) return G_SOURCE_CONTINUE;

  std::unique_ptr<SlicedText> finished(read);
  finished->text.reset();
  finished->done(ok ? std::optional<std::string>(std::move(finished->out)) : std::nullopt);
  return G_SOURCE_REMOVE;
}

}  // namespace

void read_page_text(JSCValue* text, Done done) {
  const std::int64_t length = length_of(text);
  // A UTF-8 text has at least as many bytes as UTF-16 units, so one past the cap in units is
  // refused unread.
  if (length < 0 || static_cast<std::uint64_t>(length) > kMaxMessageBytes || !is_well_formed(text))
    return done(std::nullopt);
  if (length <= kSliceUnits) {
    std::string out;
    if (!append_utf8(text, out)) return done(std::nullopt);
    return done(std::move(out));
  }
  auto* read = new SlicedText{ref_object(text), length, 0, {}, std::move(done)};
  read->out.reserve(static_cast<std::size_t>(length));
  // Below WebKit's own dispatch of arriving messages, so that another window's call behind this
  // one is answered first.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, read_next_slice, read, nullptr);
}

}  // namespace pebblo::shell
