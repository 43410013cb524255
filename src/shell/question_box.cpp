#include "shell/question_box.hpp"

#include <algorithm>

#include "shell/chinese_labels.hpp"
#include "shell/gtk_shell.hpp"

namespace pebblo::shell {
namespace {

// One box and the page's question it answers; lives from the box's creation to its end.
struct Asked {
  WebKitScriptDialog* dialog;  // a reference of ours, so it outlives the signal
  GtkWidget* entry = nullptr;  // a prompt's text field
};

std::vector<std::pair<GtkDialog*, Asked*>>& asked_boxes() {
  static std::vector<std::pair<GtkDialog*, Asked*>> boxes;
  return boxes;
}

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  const bool accept = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(asked->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(asked->dialog, accept);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Not set, the page's prompt gets null, as for a cancelled one.
      if (accept) webkit_script_dialog_prompt_set_text(asked->dialog, gtk_entry_get_text(GTK_ENTRY(asked->entry)));
      break;
    default: break;
  }
  gtk_widget_destroy(GTK_WIDGET(box));
}

// Every way a box ends comes here: a button, Escape, the frame's close, or its window going
// away. Unanswered, a confirm is false and a prompt null.
void on_destroy(GtkWidget* box, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  auto& boxes = asked_boxes();
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [box](const auto& b) { return GTK_WIDGET(b.first) == box; }),
              boxes.end());
  webkit_script_dialog_close(asked->dialog);
  webkit_script_dialog_unref(asked->dialog);
  delete asked;
}

// Long words (links, hashes) break anywhere rather than widening the box past the screen.
void wrap_message(GtkMessageDialog* box) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(box)));
  for (GList* c = children; c; c = c->next)
    if (GTK_IS_LABEL(c->data)) {
      gtk_label_set_line_wrap_mode(GTK_LABEL(c->data), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_selectable(GTK_LABEL(c->data), TRUE);
    }
  g_list_free(children);
}

// The web process waits for the answer while the box is open; the program's own loop does
// not, so the other windows and the tray stay usable meanwhile.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  if (!w.window) return FALSE;
  const auto kind = webkit_script_dialog_get_dialog_type(dialog);
  const bool is_notice = kind == WEBKIT_SCRIPT_DIALOG_ALERT;
  const char* message = webkit_script_dialog_get_message(dialog);
  GtkWidget* box = gtk_message_dialog_new(w.window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          is_notice ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                          message ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), "Pebblo");
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(box), TRUE);
  wrap_message(GTK_MESSAGE_DIALOG(box));
  if (!is_notice) gtk_dialog_add_button(GTK_DIALOG(box), "取消", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  auto* asked = new Asked{webkit_script_dialog_ref(dialog)};
  if (kind == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    asked->entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(asked->entry), initial ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(asked->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), asked->entry);
  }
  mark_chinese_labels(box);
  asked_boxes().emplace_back(GTK_DIALOG(box), asked);
  connect_signal(GTK_DIALOG(box), "response", on_response, asked);
  connect_signal(box, "destroy", on_destroy, asked);
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  return TRUE;
}

}  // namespace

void ask_with_question_boxes(ShellWindow& w) { connect_signal(w.view, "script-dialog", on_script_dialog, &w); }

std::vector<OpenQuestion> open_questions() {
  std::vector<OpenQuestion> open;
  for (const auto& [box, asked] : asked_boxes())
    open.push_back({box, webkit_script_dialog_get_dialog_type(asked->dialog), webkit_script_dialog_get_message(asked->dialog)});
  return open;
}

void answer_question(GtkDialog* box, bool accept) {
  gtk_dialog_response(box, accept ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
}

}  // namespace pebblo::shell
