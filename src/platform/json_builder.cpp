/*
 * Grows a JSON tree in place from parser callbacks. A stack holds one frame for each container
 * still open, and each frame points at its container inside the tree. In an object, key() must run
 * before each value: it picks the member slot that put() and open() then write through. The raw
 * pointers hold because a parent gains no element while a child of it is open.
 */
#include "platform/json_builder.hpp"

#include <algorithm>
#include <functional>

namespace pebblo {
namespace {

// A JSON pointer token: "~" and "/" escaped.
void append_token(std::string& pointer, std::string_view token) {
  pointer += '/';
  for (char c : token) {
    if (c == '~') pointer += "~0";
    else if (c == '/') pointer += "~1";
    else pointer += c;
  }
}

}  // namespace

std::optional<std::size_t> JsonBuilder::KeyTable::find(const json::object_t& members, std::string_view key,
                                                       std::size_t hash) const {
  // Before the first add() there are no slots, and the mask below would wrap around.
  if (m_slots.empty()) return std::nullopt;
  const std::size_t mask = m_slots.size() - 1;
  // The probe ends because add() keeps at least half of the slots empty.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = m_slots[i];
    if (slot == 0) return std::nullopt;
    const std::size_t position = slot - 1;
    if (m_hashes[position] == hash && (members.begin() + static_cast<std::ptrdiff_t>(position))->first == key)
      return position;
  }
}

void JsonBuilder::KeyTable::add(std::size_t hash) {
  // Pushed before the size check, so that grow() places the new key too.
  m_hashes.push_back(hash);
  // Eight keys half fill 16 slots; the ninth gives 18 > 16 and doubles the table to 32.
  if (m_hashes.size() * 2 > m_slots.size()) {
    grow();
    return;
  }
  const std::size_t mask = m_slots.size() - 1;
  std::size_t i = hash & mask;
  while (m_slots[i] != 0) i = (i + 1) & mask;
  m_slots[i] = static_cast<std::uint32_t>(m_hashes.size());
}

void JsonBuilder::KeyTable::grow() {
  // The size stays a power of two, which masking with size - 1 needs.
  m_slots.assign(std::max<std::size_t>(16, m_slots.size() * 2), 0);
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t position = 0; position < m_hashes.size(); ++position) {
    std::size_t i = m_hashes[position] & mask;
    while (m_slots[i] != 0) i = (i + 1) & mask;
    m_slots[i] = static_cast<std::uint32_t>(position + 1);
  }
}

bool JsonBuilder::key(std::string& name) {
  Frame& frame = m_stack.back();
  auto& members = frame.value->get_ref<json::object_t&>();
  const std::size_t hash = std::hash<std::string_view>{}(name);
  auto at = frame.keys.find(members, name, hash);
  if (!at) {
    // The vector's own emplace_back: the map's emplace would search every key again.
    members.json::object_t::Container::emplace_back(std::move(name), nullptr);
    frame.keys.add(hash);
    at = members.size() - 1;
  } else if (!frame.has_repeat) {
    frame.has_repeat = true;
    // `name` is still intact here: it is moved from only when the key is new.
    m_duplicates.push_back({pointer_to_top(), name});
    if (m_options.is_stopping_at_repeat) return false;
  }
  m_slot_position = *at;
  // Taken after the append, which may have moved the members.
  m_slot = &(members.begin() + static_cast<std::ptrdiff_t>(m_slot_position))->second;
  return true;
}

bool JsonBuilder::put(json&& value) {
  if (m_stack.empty()) {
    m_root = std::move(value);
    return true;
  }
  json& top = *m_stack.back().value;
  if (top.is_array()) {
    top.get_ref<json::array_t&>().push_back(std::move(value));
  } else {
    *m_slot = std::move(value);
  }
  return true;
}

bool JsonBuilder::open(json&& container) {
  // Checked before anything is stored: with a limit of 2, a third nested container is refused.
  if (m_options.max_depth && m_stack.size() >= m_options.max_depth) {
    m_problem = "recursion limit exceeded";
    return false;
  }
  json* place = &m_root;
  std::size_t position = 0;
  if (!m_stack.empty()) {
    json& top = *m_stack.back().value;
    if (top.is_array()) {
      auto& items = top.get_ref<json::array_t&>();
      position = items.size();
      items.push_back(std::move(container));
      place = &items.back();
    } else {
      position = m_slot_position;
      *m_slot = std::move(container);
      place = m_slot;
    }
  } else {
    m_root = std::move(container);
  }
  m_stack.push_back(Frame{place, position, {}, false});
  return true;
}

bool JsonBuilder::close() {
  m_stack.pop_back();
  return true;
}

std::string JsonBuilder::pointer_to_top() const {
  std::string pointer;
  // Starts at 1 because the root has no token. In {"a/b":[{"k":1,"k":2}]} the repeat is reported
  // at "/a~1b/0".
  for (std::size_t i = 1; i < m_stack.size(); ++i) {
    const json& parent = *m_stack[i - 1].value;
    const std::size_t position = m_stack[i].position;
    std::string index;
    std::string_view token;
    if (parent.is_array()) {
      index = std::to_string(position);
      token = index;
    } else {
      token = (parent.get_ref<const json::object_t&>().begin() + static_cast<std::ptrdiff_t>(position))->first;
    }
    append_token(pointer, token);
  }
  return pointer;
}

}  // namespace pebblo
