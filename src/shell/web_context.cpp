// One web context, one persistent website-data manager and one web process for all six pages:
// one origin and one web storage, so a write in one window raises "storage" in the others.
#include "shell/asset_scheme.hpp"
#include "shell/downloads.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/portable/app_origin.hpp"

namespace pebblo::shell {

using memory_pressure_ptr = handle<WebKitMemoryPressureSettings*, webkit_memory_pressure_settings_free>;

namespace {

// Six small pages are far below these; the thresholds only make WebKit drop caches early when
// something grows, and the kill threshold stays off, because losing the web process would
// lose every window's unsaved state at once.
memory_pressure_ptr memory_pressure() {
  memory_pressure_ptr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), 512);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), 0.25);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 0);
  return settings;
}

}  // namespace

void GtkShell::create_web_context() {
  auto data_dir = app_data_dir();
  std::string base = data_dir ? (*data_dir / "webkit").string() : std::string();
  const auto cache_root = std::filesystem::path(g_get_user_cache_dir()) / m_context->identity.identifier;
  std::string cache = (cache_root / "webkit").string();

  // The network process reads these at its start, so they go before the first context.
  webkit_website_data_manager_set_memory_pressure_settings(memory_pressure().get());
  if (base.empty()) {
    m_data_manager.reset(webkit_website_data_manager_new_ephemeral());
  } else {
    m_data_manager.reset(webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                         cache.c_str(), nullptr));
  }
  auto pressure = memory_pressure();
  m_web_context.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                      m_data_manager.get(), "memory-pressure-settings",
                                                      pressure.get(), nullptr)));
  // Every asset is in memory already: no memory cache, no page cache, no prefetching.
  webkit_web_context_set_cache_model(m_web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(m_web_context.get(), *m_context);
  handle_downloads(m_web_context.get(), cache_root / "downloads");

  if (m_allow_notifications) {
    handle<WebKitSecurityOrigin*, webkit_security_origin_unref> origin(
        webkit_security_origin_new_for_uri(app_url("").c_str()));
    GList allowed{origin.get(), nullptr, nullptr};
    webkit_web_context_initialize_notification_permissions(m_web_context.get(), &allowed, nullptr);
  }
}

void GtkShell::flush_web_storage() {
  if (!m_data_manager) return;
  // A round trip through the storage side of the network process: it answers after the
  // writes the pages sent before it. Bounded, so a stuck process cannot keep the program alive.
  // Only called on the way out: nothing iterates the loop after it returns, so the callbacks
  // below cannot outlive `wait`.
  struct Wait {
    bool done = false;
    bool timed_out = false;
  } wait;
  webkit_website_data_manager_fetch(
      m_data_manager.get(), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
      +[](GObject* manager, GAsyncResult* result, gpointer p) {
        GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        static_cast<Wait*>(p)->done = true;
      },
      &wait);
  guint timeout = g_timeout_add(
      2000,
      +[](gpointer p) -> gboolean {
        static_cast<Wait*>(p)->done = static_cast<Wait*>(p)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(nullptr, TRUE);
  if (!wait.timed_out) g_source_remove(timeout);
}

}  // namespace pebblo::shell
