// All six pages share one web process; when it dies, every page comes back instead of staying
// blank until the program is restarted, and they come back sharing one process again. WebKit
// gives a page that reloads after a crash a web process of its own (six instead of one, about
// five times the memory for the rest of the run): a page joins another's process only when it
// is made beside it. So each window gets a new view, the first in a new process and the
// others made beside it, as at start. The pages' state is in web storage; what a page held
// only in memory was lost with the process either way.
#include "shell/gtk_shell.hpp"
#include "shell/portable/app_origin.hpp"

namespace pebblo::shell {

void GtkShell::web_process_ended() {
  // Every page of the process reports the end; the views are renewed once, after the
  // reports, outside the signal of a view that is about to go.
  if (m_is_renewing_views || m_is_quitting) return;
  m_is_renewing_views = true;
  g_idle_add(
      +[](gpointer shell) -> gboolean {
        static_cast<GtkShell*>(shell)->renew_views();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShell::renew_views() {
  m_is_renewing_views = false;
  if (m_is_quitting) return;
  WebKitWebView* first = nullptr;
  for (auto& w : m_windows) {
    if (!w->window || !w->view) continue;
    GtkWidget* old = GTK_WIDGET(w->view);
    w->view = nullptr;
    gtk_widget_destroy(old);
    create_view(*w, GTK_WIDGET(w->window), first);
#ifdef PEBBLO_TEST_BUILD
    if (g_strcmp0(g_getenv("PEBBLO_BENCH_SEPARATE_PROCESSES"), "1") != 0)
#endif
      if (!first) first = w->view;
    webkit_web_view_load_uri(w->view, app_url(w->spec.url).c_str());
  }
}

}  // namespace pebblo::shell
