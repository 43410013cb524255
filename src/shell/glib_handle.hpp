#pragma once
// RAII for GLib/GObject handles, and the one typed helper through which signals are wired.
#include <glib-object.h>

#include <utility>

namespace pebblo::shell {

// Owns one pointer and frees it with `Free` (g_free, g_object_unref, g_bytes_unref, …).
template <class T, auto Free>
class handle {
 public:
  handle() = default;
  explicit handle(T ptr) : m_ptr(ptr) {}
  ~handle() { reset(); }
  handle(handle&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  handle& operator=(handle&& other) noexcept {
    if (this != &other) {
      reset();
      m_ptr = std::exchange(other.m_ptr, nullptr);
    }
    return *this;
  }
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;

  T get() const { return m_ptr; }
  T release() { return std::exchange(m_ptr, nullptr); }
  void reset(T ptr = nullptr) {
    if (m_ptr) Free(m_ptr);
    m_ptr = ptr;
  }
  // For out-parameters of the GError** kind.
  T* out() {
    reset();
    return &m_ptr;
  }
  explicit operator bool() const { return m_ptr != nullptr; }
  T operator->() const { return m_ptr; }

 private:
  T m_ptr = nullptr;
};

using gchar_ptr = handle<gchar*, g_free>;
using gerror_ptr = handle<GError*, g_error_free>;
using gbytes_ptr = handle<GBytes*, g_bytes_unref>;
using gvariant_ptr = handle<GVariant*, g_variant_unref>;
using gstrv_ptr = handle<gchar**, g_strfreev>;
template <class T>
using gobject_ptr = handle<T*, g_object_unref>;

// Takes a new reference to an object the caller does not own.
template <class T>
gobject_ptr<T> ref_object(T* object) {
  return gobject_ptr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Connects a capture-less lambda (pass it with a leading `+`) or a static function whose first
// parameter is the emitting instance and whose last is the user data. The signature is checked
// here once instead of at every G_CALLBACK cast. `release` frees `data` with the handler.
template <class R, class Instance, class... Args>
gulong connect_signal(Instance* instance, const char* signal, R (*fn)(Instance*, Args...), gpointer data,
                      GClosureNotify release = nullptr, GConnectFlags flags = GConnectFlags(0)) {
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(fn), data, release, flags);
}

// A signal handler that is disconnected when this goes away, unless the instance went first.
class scoped_signal {
 public:
  scoped_signal() = default;
  scoped_signal(gpointer instance, gulong id) : m_id(id) { g_weak_ref_init(&m_instance, instance); }
  ~scoped_signal() { disconnect(); }
  scoped_signal(scoped_signal&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {
    gpointer instance = g_weak_ref_get(&other.m_instance);
    g_weak_ref_init(&m_instance, instance);
    if (instance) g_object_unref(instance);
    g_weak_ref_clear(&other.m_instance);
  }
  scoped_signal& operator=(scoped_signal&&) = delete;
  scoped_signal(const scoped_signal&) = delete;

  void disconnect() {
    if (!m_id) return;
    if (gpointer instance = g_weak_ref_get(&m_instance)) {
      g_signal_handler_disconnect(instance, m_id);
      g_object_unref(instance);
    }
    m_id = 0;
    g_weak_ref_clear(&m_instance);
  }

 private:
  GWeakRef m_instance{};
  gulong m_id = 0;
};

}  // namespace pebblo::shell
