/*
 * Answers a page's file input with a GTK dialog of the shell's own, shown without blocking the
 * main loop. Each request gets a heap-allocated record, listed beside its dialog while that is
 * open. A button press or answer_file_chooser hands the files to the record first and destroys the
 * dialog second. Destruction is the one place where the record is unlisted and freed, and it
 * cancels a request that nobody answered.
 */
#include "shell/file_chooser.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>

#include "shell/chinese_labels.hpp"
#include "shell/glib_handle.hpp"
#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

// One chooser and the page's request it answers; lives from the chooser's creation to its end.
struct Choosing {
  gobject_ptr<WebKitFileChooserRequest> request;  // ours, so it outlives the signal
  bool is_answered = false;

  void give(const std::vector<std::string>& files) {
    // The first answer wins. on_destroy calls this again with no files after every response, and
    // without the flag that second call would cancel a request already answered.
    if (is_answered) return;
    is_answered = true;
    if (files.empty()) {
      webkit_file_chooser_request_cancel(request.get());
      return;
    }
    std::vector<const gchar*> names;
    for (const auto& f : files) names.push_back(f.c_str());
    // The null ends the array, so two files give three entries; the pointers borrow from `files`.
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request.get(), names.data());
  }
};

std::vector<std::pair<GtkDialog*, Choosing*>>& choosers() {
  static std::vector<std::pair<GtkDialog*, Choosing*>> open;
  return open;
}

// The MIME types the input accepts ("image/png", "image/*"); WebKit passes on no file name
// extensions. Null when the input takes any file.
GtkFileFilter* accepted_files(WebKitFileChooserRequest* request) {
  const gchar* const* accepted = webkit_file_chooser_request_get_mime_types(request);
  if (!accepted || !accepted[0]) return nullptr;
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "支持的文件");
  for (const gchar* const* a = accepted; *a; ++a) gtk_file_filter_add_mime_type(filter, *a);
  return filter;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto& choosing = *static_cast<Choosing*>(data);
  // Stays empty for any response but accept, which `give` turns into a cancel.
  std::vector<std::string> files;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) files.emplace_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
  }
  choosing.give(files);
  // Runs on_destroy before returning, which deletes the record, so `choosing` must not be used
  // after this.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Every way a chooser ends comes here: a button, Escape, the frame's close, or its window going
// away. Unanswered, the page's input is left as it was.
void on_destroy(GtkWidget* dialog, gpointer data) {
  auto* choosing = static_cast<Choosing*>(data);
  auto& open = choosers();
  open.erase(std::remove_if(open.begin(), open.end(), [dialog](const auto& c) { return GTK_WIDGET(c.first) == dialog; }),
             open.end());
  choosing->give({});
  delete choosing;
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  // FALSE leaves the request to WebKit's default handling; TRUE below claims it, though the answer
  // comes later.
  if (!w.window) return FALSE;
  GtkWidget* dialog = gtk_file_chooser_dialog_new("选择文件", w.window, GTK_FILE_CHOOSER_ACTION_OPEN, "取消",
                                                  GTK_RESPONSE_CANCEL, "打开", GTK_RESPONSE_ACCEPT, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, webkit_file_chooser_request_get_select_multiple(request));
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (GtkFileFilter* filter = accepted_files(request)) {
    gtk_file_chooser_add_filter(chooser, filter);  // takes the new filter's floating reference
    gtk_file_chooser_set_filter(chooser, filter);
  }
  // Only the first earlier selection is restored, even when the input takes several files.
  if (const gchar* const* selected = webkit_file_chooser_request_get_selected_files(request); selected && selected[0])
    gtk_file_chooser_select_filename(chooser, selected[0]);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  mark_chinese_labels(dialog);

  auto* choosing = new Choosing{ref_object(request)};
  choosers().emplace_back(GTK_DIALOG(dialog), choosing);
  connect_signal(GTK_DIALOG(dialog), "response", on_response, choosing);
  connect_signal(dialog, "destroy", on_destroy, choosing);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

}  // namespace

void choose_files_in_own_dialog(ShellWindow& w) {
  // The handler keeps the address of `w`, so the window record must not move or die while the view
  // can still emit this signal.
  connect_signal(w.view, "run-file-chooser", on_run_file_chooser, &w);
}

// Returns a copy, so closing a chooser while walking the result does not disturb the loop.
std::vector<GtkDialog*> open_file_choosers() {
  std::vector<GtkDialog*> open;
  for (const auto& [dialog, choosing] : choosers()) open.push_back(dialog);
  return open;
}

void answer_file_chooser(GtkDialog* chooser, const std::optional<std::vector<std::string>>& files) {
  auto& open = choosers();
  auto it = std::find_if(open.begin(), open.end(), [chooser](const auto& c) { return c.first == chooser; });
  // Only addresses are compared, so a chooser that has already closed is ignored.
  if (it == open.end()) return;
  it->second->give(files ? *files : std::vector<std::string>());
  // on_destroy erases the entry during this call, leaving `it` invalid.
  gtk_widget_destroy(GTK_WIDGET(chooser));
}

}  // namespace pebblo::shell
