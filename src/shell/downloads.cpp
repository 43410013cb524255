#include "shell/downloads.hpp"

#include <unistd.h>

#include <memory>

#include "platform/private_folder.hpp"
#include "platform/replace_file.hpp"
#include "shell/chinese_labels.hpp"
#include "shell/glib_handle.hpp"

namespace pebblo::shell {
namespace {

std::filesystem::path g_private_folder;
std::function<std::optional<SaveAnswer>()> g_take_answer;

// One download: WebKit writes into the private folder while the user chooses the place; the
// file is placed when both are done, and removed in every other outcome.
struct Transfer {
  // Held until the transfer is settled, so a download that finishes before the user has
  // answered is still there when the answer comes; then let go, and the object's end frees this.
  gobject_ptr<WebKitDownload> download;
  std::filesystem::path parked;        // where WebKit writes
  std::optional<std::string> chosen;   // the user's choice, once made
  GtkWidget* dialog = nullptr;
  bool has_answer = false;
  bool is_finished = false;
  bool is_failed = false;
  bool is_over = false;                // failed, cancelled or placed

  void discard() {
    if (!parked.empty()) unlink(parked.c_str());
  }
  // After the signal that settled it has returned.
  void let_go_when_settled() {
    if (!is_over || !(is_finished || is_failed) || !download) return;
    g_idle_add(+[](gpointer p) -> gboolean {
      g_object_unref(p);
      return G_SOURCE_REMOVE;
    }, download.release());
  }
};

void show_failure(GtkWindow* parent, const std::string& reason) {
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                          "无法保存文件：%s", reason.c_str());
  connect_signal(GTK_DIALOG(box), "response", +[](GtkDialog* d, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(d)); },
                 nullptr);
  mark_chinese_labels(box);
  gtk_widget_show(box);
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Runs once the download has finished and the user has answered, whichever came last.
void settle(Transfer& t) {
  if (t.is_over || !t.has_answer) return;
  if (!t.chosen) {
    t.is_over = true;
    if (!t.is_finished && !t.is_failed) webkit_download_cancel(t.download.get());
    t.discard();
    t.let_go_when_settled();
    return;
  }
  if (!t.is_finished) return;
  t.is_over = true;
  auto placed = place_private_copy(t.parked, *t.chosen);
  t.discard();
  if (!placed) show_failure(window_of(t.download.get()), placed.error().message);
  t.let_go_when_settled();
}

void answer(Transfer& t, std::optional<std::string> chosen) {
  t.has_answer = true;
  t.chosen = std::move(chosen);
  settle(t);
}

void on_dialog_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar_ptr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
    if (file) chosen = file.get();
  }
  t.dialog = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  answer(t, std::move(chosen));
}

void ask_where(Transfer& t, const char* suggested) {
  if (g_take_answer) {
    if (auto test_answer = g_take_answer()) {
      answer(t, *test_answer);
      return;
    }
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new("保存文件", window_of(t.download.get()), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                  "取消", GTK_RESPONSE_CANCEL, "保存", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  gtk_file_chooser_set_current_folder(chooser, downloads ? downloads : g_get_home_dir());
  if (suggested && *suggested) gtk_file_chooser_set_current_name(chooser, suggested);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  t.dialog = dialog;
  connect_signal(GTK_DIALOG(dialog), "response", on_dialog_response, &t);
  gtk_widget_show(dialog);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  auto folder = open_private_folder(g_private_folder);
  if (!folder) {
    t.is_over = t.has_answer = true;
    webkit_download_cancel(download);
    show_failure(window_of(download), folder.error().message);
    return TRUE;
  }
  t.parked = g_private_folder / temporary_name("download");
  gchar_ptr uri(g_filename_to_uri(t.parked.c_str(), nullptr, nullptr));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  ask_where(t, suggested);
  return TRUE;
}

void on_finished(WebKitDownload*, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  if (t.is_failed) return;  // "finished" follows "failed" too
  t.is_finished = true;
  settle(t);
  t.let_go_when_settled();
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  // A cancel ends in "failed" too; either way nothing stays behind.
  t.is_failed = t.is_over = true;
  t.discard();
  if (t.dialog) {
    gtk_widget_destroy(t.dialog);
    t.dialog = nullptr;
  }
  t.let_go_when_settled();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* t = new Transfer;
  t->download = ref_object(download);
  // The transfer lives as long as the download object; its handlers go with it.
  g_object_set_data_full(G_OBJECT(download), "pebblo-transfer", t, +[](gpointer p) {
    auto* transfer = static_cast<Transfer*>(p);
    if (transfer->dialog) gtk_widget_destroy(transfer->dialog);
    transfer->download.release();  // only reached once the reference is gone
    delete transfer;
  });
  connect_signal(download, "decide-destination", on_decide_destination, t);
  connect_signal(download, "finished", on_finished, t);
  connect_signal(download, "failed", on_failed, t);
}

}  // namespace

void handle_downloads(WebKitWebContext* context, std::filesystem::path private_folder) {
  g_private_folder = std::move(private_folder);
  connect_signal(context, "download-started", on_download_started, nullptr);
}

void set_next_save_answer(std::function<std::optional<SaveAnswer>()> take) { g_take_answer = std::move(take); }

}  // namespace pebblo::shell
