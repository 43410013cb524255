// All six pages share one web process; when it dies, every page comes back instead of staying
// blank until the program is restarted, and they come back sharing one process again. WebKit
// gives a page that reloads after a crash a web process of its own (six instead of one, about
// five times the memory for the rest of the run): a page joins another's process only when it
// is made beside it. So each window gets a new view, the first in a new process and the
// others made beside it, as at start. The pages' state is in web storage; what a page held
// only in memory was lost with the process either way.
#include <cstdio>
#include <string>

#include "shell/gtk_shell.hpp"
#include "shell/portable/app_origin.hpp"
#include "shell/question_box.hpp"

namespace pebblo::shell {
namespace {

constexpr int kPagesLostStatus = 1;

}  // namespace

void GtkShell::web_process_ended() {
  // Every page of the process reports the end; the views are renewed once, after the
  // reports, outside the signal of a view that is about to go.
  if (m_is_renewing_views || m_is_quitting) return;
  m_is_renewing_views = true;
  const auto wait = m_rebuild_pace.ended(RebuildPace::clock::now());
  if (!wait) return give_up_on_pages();
  g_timeout_add(
      static_cast<guint>(wait->count()),
      +[](gpointer shell) -> gboolean {
        static_cast<GtkShell*>(shell)->renew_views();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShell::renew_views() {
  m_is_renewing_views = false;
  if (m_is_quitting) return;
  m_rebuild_pace.rebuilt(RebuildPace::clock::now());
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

// The views stay as they are (blank) and nothing renews them again; the program ends once the
// user has read why.
void GtkShell::give_up_on_pages() {
  const std::string version = m_context ? m_context->identity.version : std::string();
  Question notice;
  notice.kind = QuestionKind::error;
  notice.text = "Pebblo 的窗口内容无法显示";
  notice.detail = "显示窗口内容的网页进程在一分钟内意外结束了 " + std::to_string(RebuildPace::kEndsToGiveUp) +
                  " 次，Pebblo 不再重试，关闭本提示后将退出。\n\n反馈这个问题时，请写明 Pebblo 的版本（" + version +
                  "）、所用的系统和显卡驱动，并附上在终端里运行 Pebblo 时显示的内容。";
  std::fprintf(stderr, "Pebblo：网页进程在一分钟内意外结束了 %d 次，窗口内容不再重建\n", RebuildPace::kEndsToGiveUp);
  ask_question(nullptr, std::move(notice), [this](const QuestionAnswer&) { request_exit(kPagesLostStatus); });
}

}  // namespace pebblo::shell
