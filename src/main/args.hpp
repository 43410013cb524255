#pragma once
// The argument reader every command uses. Types are checked exactly, the way the pages'
// JSON reader would: 200.0 written as a float is not an unsigned 32-bit number, and null
// is not a text. A failure names the command and the key and gives the mismatch in the
// reader's own words, e.g.
//   invalid args `size` for command `resize_pet`: invalid type: floating point `180.5`, expected u32
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "platform/json.hpp"
#include "platform/json_builder.hpp"
#include "platform/result.hpp"

namespace pebblo {

// A record argument decodes itself; its error message is the reason alone ("missing field
// `url`", "invalid type: …"), the reader adds the command and the key.
template <class T>
concept Record = requires(const json& value) {
  { T::decode(value) } -> std::same_as<result<T>>;
};

// The reason texts, shared with record decoders so that a record's fields fail in the same
// words as top-level arguments.
std::string describe_value(const json& value);  // "integer `5`", "string \"a\"", "null", …
std::string invalid_type(const json& value, std::string_view expected);
std::string invalid_value(const json& value, std::string_view expected);

result<std::string> read_text(const json& value);
// Every text inside `value`, object keys included, as read_text would take it: a value the
// program writes out as JSON must hold no lone surrogate either.
result<void> check_texts_within(const json& value);
result<bool> read_bool(const json& value);
result<std::uint32_t> read_u32(const json& value);
result<std::int32_t> read_i32(const json& value);

// A field of a record: "missing field `{key}`" when absent, else the value's own check.
template <class T, class Read>
result<T> read_field(const json& record, std::string_view key, Read read) {
  auto it = record.find(key);
  if (it == record.end()) return error{0, "missing field `" + std::string(key) + "`"};
  return read(*it);
}

// Stands in for a record whose decoder lands with its feature: only "is an object" is
// checked. `Name` is the record's name as the mismatch text gives it.
template <std::size_t N>
struct RecordName {
  char text[N];
  constexpr RecordName(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};
template <RecordName Name>
struct ObjectRecord {
  json value;
  static result<ObjectRecord> decode(const json& v) {
    if (!v.is_object()) return error{0, invalid_type(v, std::string("struct ") + Name.text)};
    return ObjectRecord{v};
  }
};

// A text the program hands on to a C interface (a keyring attribute, a file path), which would
// end it at a NUL and so address something else than the page named.
struct CText {
  std::string text;
  static result<CText> decode(const json& value);
};

// A name as refusal texts quote it: its first 200 characters.
std::string quote_name(std::string_view name);

class Args {
 public:
  // `args` that is not an object reads as an empty object. `duplicates` (pointers relative to
  // `args`, see CommandCall) must outlive the reader.
  Args(std::string_view command, const json& args, const std::vector<DuplicateKey>* duplicates = nullptr);

  const std::string& command() const { return m_command; }

  // T is std::string, bool, std::uint32_t, std::int32_t, std::optional<std::string> (absent
  // or null is none) or a Record.
  template <class T>
  result<T> get(std::string_view key) const;

 private:
  const json* find(std::string_view key) const;
  const DuplicateKey* duplicate_in(std::string_view key) const;
  error missing(std::string_view key) const;
  error invalid(std::string_view key, const error& reason) const;

  std::string m_command;
  const json* m_args;
  const std::vector<DuplicateKey>* m_duplicates;
};

template <class T>
result<T> Args::get(std::string_view key) const {
  const json* value = find(key);
  if constexpr (std::same_as<T, std::optional<std::string>>) {
    if (!value || value->is_null()) return std::optional<std::string>{};
    auto text = read_text(*value);
    if (!text) return invalid(key, text.error());
    return std::optional<std::string>{std::move(*text)};
  } else {
    if (!value) return missing(key);
    auto decoded = [&]() -> result<T> {
      if constexpr (std::same_as<T, std::string>) return read_text(*value);
      else if constexpr (std::same_as<T, bool>) return read_bool(*value);
      else if constexpr (std::same_as<T, std::uint32_t>) return read_u32(*value);
      else if constexpr (std::same_as<T, std::int32_t>) return read_i32(*value);
      else {
        static_assert(Record<T>, "Args::get reads texts, booleans, 32-bit numbers and records");
        if (const DuplicateKey* repeat = duplicate_in(key))
          return error{0, "duplicate field `" + quote_name(repeat->key) + "`"};
        return T::decode(*value);
      }
    }();
    if (!decoded) return invalid(key, decoded.error());
    return decoded;
  }
}

}  // namespace pebblo
