#include "platform/json_builder.hpp"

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

bool JsonBuilder::key(std::string& name) {
  Frame& frame = m_stack.back();
  auto& members = frame.value->get_ref<json::object_t&>();
  auto [at, is_new] = frame.keys.try_emplace(name, members.size());
  if (is_new) {
    // The vector's own emplace_back: the map's emplace would search every key again.
    members.json::object_t::Container::emplace_back(std::move(name), nullptr);
  } else if (!frame.has_repeat) {
    frame.has_repeat = true;
    m_duplicates.push_back({pointer_to_top(), name});
    if (m_options.is_stopping_at_repeat) return false;
  }
  m_slot_position = at->second;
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
  for (std::size_t i = 1; i < m_stack.size(); ++i) {
    const json& parent = *m_stack[i - 1].value;
    const std::size_t position = m_stack[i].position;
    if (parent.is_array()) append_token(pointer, std::to_string(position));
    else append_token(pointer, (parent.get_ref<const json::object_t&>().begin() + static_cast<std::ptrdiff_t>(position))->first);
  }
  return pointer;
}

}  // namespace pebblo
