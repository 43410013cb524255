#pragma once
// One small value-or-error type for everything that can fail. GError, curl and libsecret
// codes are adapted to `error` once each, at the edge that calls them.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace pebblo {

struct error {
  std::int64_t code = 0;
  std::string message;
};

template <class T>
class [[nodiscard]] result {
 public:
  result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
  result(pebblo::error e) : m_value(std::in_place_index<1>, std::move(e)) {}

  explicit operator bool() const { return m_value.index() == 0; }
  bool has_value() const { return m_value.index() == 0; }

  T& operator*() & { return std::get<0>(m_value); }
  const T& operator*() const& { return std::get<0>(m_value); }
  T&& operator*() && { return std::get<0>(std::move(m_value)); }
  T* operator->() { return &std::get<0>(m_value); }
  const T* operator->() const { return &std::get<0>(m_value); }

  const pebblo::error& error() const { return std::get<1>(m_value); }

 private:
  std::variant<T, pebblo::error> m_value;
};

template <>
class [[nodiscard]] result<void> {
 public:
  result() = default;
  result(pebblo::error e) : m_error(std::move(e)), m_failed(true) {}

  explicit operator bool() const { return !m_failed; }
  bool has_value() const { return !m_failed; }
  const pebblo::error& error() const { return m_error; }

 private:
  pebblo::error m_error;
  bool m_failed = false;
};

}  // namespace pebblo
