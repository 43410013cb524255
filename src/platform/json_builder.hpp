#pragma once
// Building a JSON value from a SAX parse in one pass. The ordered map behind `json` finds a key
// by comparing it with every key before it, so nlohmann's own builder spends n² comparisons on
// a flat object of n keys (100,000 keys took 15 s). Here each open object keeps a hash table of
// its keys; the map's order (the order the keys were written in) is kept.
//
// A key written twice keeps its first place and takes its last value, as the plain parse
// does. Where a record refuses a repeated key, the builder's list of repeats says where.
#include <cstddef>
#include <string>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

namespace pebblo {

struct DuplicateKey {
  std::string where;  // JSON pointer of the object that holds the key twice ("" is the root)
  std::string key;
};

class JsonBuilder {
 public:
  struct Options {
    std::size_t max_depth = 0;         // 0: no limit; past it the parse stops with "recursion limit exceeded"
    // Stop at the first repeated key. Without it every repeat is listed with its place, a
    // text as long as the keys above it: a hostile text of many small objects below one long
    // key costs memory many times its size, so only a trusted text should be read that way.
    bool is_stopping_at_repeat = false;
  };

  explicit JsonBuilder(json& root) : JsonBuilder(root, Options{}) {}
  JsonBuilder(json& root, Options options) : m_root(root), m_options(options) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(json::number_integer_t value) { return put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value); }
  bool number_float(json::number_float_t value, const std::string&) { return put(value); }
  bool string(std::string& value) { return put(std::move(value)); }
  bool binary(json::binary_t& value) { return put(std::move(value)); }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) {
    m_problem = failure.what();
    return false;
  }

  // The first repeated key of each object that had one, in the order they were met.
  const std::vector<DuplicateKey>& duplicates() const { return m_duplicates; }
  // Why the parse stopped: the parser's message, "recursion limit exceeded", or "" after a
  // repeated key (see duplicates()).
  const std::string& problem() const { return m_problem; }

 private:
  // An object's keys by their position in it: open addressing over the positions, with each
  // key's hash kept so that growing the table reads no key again.
  class KeyTable {
   public:
    // The position of `key` among `members`, or none.
    std::optional<std::size_t> find(const json::object_t& members, std::string_view key, std::size_t hash) const;
    void add(std::size_t hash);  // the key just appended to the object
   private:
    void grow();
    std::vector<std::size_t> m_hashes;  // by position
    std::vector<std::uint32_t> m_slots;  // position + 1; 0 is empty
  };

  struct Frame {
    json* value;
    std::size_t position;  // where this value stands in its parent
    KeyTable keys;         // objects only
    bool has_repeat = false;
  };

  bool put(json&& value);
  bool open(json&& container);
  bool close();
  std::string pointer_to_top() const;

  json& m_root;
  Options m_options;
  std::vector<Frame> m_stack;
  json* m_slot = nullptr;  // the member value the next value goes into, after key()
  std::size_t m_slot_position = 0;
  std::vector<DuplicateKey> m_duplicates;
  std::string m_problem;
};

}  // namespace pebblo
