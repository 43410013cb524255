// One web context, one persistent website-data manager and one web process for all six pages:
// one origin and one web storage, so a write in one window raises "storage" in the others.
#include <signal.h>

#include <chrono>
#include <string_view>

#include "platform/child_processes.hpp"
#include "platform/data_folder_check.hpp"
#include "platform/private_folder.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/downloads.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/notifications.hpp"
#include "shell/portable/app_origin.hpp"

namespace pebblo::shell {

using memory_pressure_ptr = handle<WebKitMemoryPressureSettings*, webkit_memory_pressure_settings_free>;

namespace {

constexpr auto kStorageWriteBound = std::chrono::seconds(5);
constexpr auto kWebProcessShare = std::chrono::seconds(3);
// Command names as the system shows them, cut to 15 bytes.
constexpr std::string_view kWebProcessName = "WebKitWebProces";
constexpr std::string_view kNetworkProcessName = "WebKitNetworkPr";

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
  std::string base = data_dir ? (*data_dir / kWebDataFolder).string() : std::string();
  const auto cache_root = std::filesystem::path(g_get_user_cache_dir()) / m_context->identity.identifier;
  std::string cache = (cache_root / kWebDataFolder).string();
  // The live web storage holds the chat history, memories and settings: before WebKit makes
  // its folders, the folders around them become the user's alone, also those an older
  // version made readable by everyone. WebKit's files inside may keep their modes.
  if (data_dir) (void)make_private_tree(*data_dir);
  (void)make_private_tree(cache_root);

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
  // A folder that is missing, or a module that does not load, leaves the pages as they are:
  // the program then never asks for a collection.
  const auto extensions = HeapCollection::extension_folder();
  if (!extensions.empty()) webkit_web_context_set_web_extensions_directory(m_web_context.get(), extensions.c_str());
  register_asset_scheme(m_web_context.get(), *m_context);
  handle_downloads(m_web_context.get(), cache_root / "downloads");

  if (m_allow_notifications) {
    // The pages wait for this to learn whether a notification reached the desktop.
    report_notification_outcomes([this](const std::string& tag, const std::optional<std::string>& error) {
      emit("notification-result", json{{"error", error ? json(*error) : json(nullptr)}, {"tag", tag}});
    });
    handle<WebKitSecurityOrigin*, webkit_security_origin_unref> origin(
        webkit_security_origin_new_for_uri(app_url("").c_str()));
    GList allowed{origin.get(), nullptr, nullptr};
    webkit_web_context_initialize_notification_permissions(m_web_context.get(), &allowed, nullptr);
  }
}

void GtkShell::flush_web_storage() {
  // A page's web storage write travels from its web process to the network process, which
  // keeps it in an open database transaction and commits it later; a program that ends before
  // that loses the last change. So the processes end in order, each after taking in what the
  // one before sent: the web process once its last page has gone (the windows are destroyed
  // by now), then the network process, which commits its storage when its connection to this
  // process closes, and that happens once nothing here holds the context or its data manager.
  // Bounded, so a stuck process cannot keep the program alive; a real write takes far less.
  // A web process that is stuck keeps its share of the bound only: the network process has
  // taken in what it sent before, and still gets the rest of the bound to commit it.
  // Only called on the way out: nothing iterates the loop after it returns.
  const auto start = std::chrono::steady_clock::now();
  auto wait_for_end_of = [&](std::string_view process_name, std::chrono::steady_clock::time_point deadline) {
    while (!running_children(process_name).empty() && std::chrono::steady_clock::now() < deadline) {
      while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
      g_usleep(5'000);
    }
  };
  wait_for_end_of(kWebProcessName, start + kWebProcessShare);
  for (pid_t stuck : running_children(kWebProcessName)) kill(stuck, SIGKILL);
  m_web_context.reset();
  m_data_manager.reset();
  wait_for_end_of(kNetworkProcessName, start + kStorageWriteBound);
}

}  // namespace pebblo::shell
