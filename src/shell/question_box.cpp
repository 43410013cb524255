#include "shell/question_box.hpp"

#include <algorithm>
#include <memory>

#include "shell/chinese_labels.hpp"
#include "shell/glib_handle.hpp"

namespace pebblo::shell {
namespace {

// One box and the answer it owes; lives from the box's creation to its end.
struct Asked {
  Question question;
  AnswerQuestion answer;
  GtkWidget* entry = nullptr;  // a prompt's text field

  void give(const QuestionAnswer& given) {
    if (!answer) return;
    auto once = std::move(answer);
    answer = nullptr;
    once(given);
  }
};

std::vector<std::pair<GtkDialog*, Asked*>>& asked_boxes() {
  static std::vector<std::pair<GtkDialog*, Asked*>> boxes;
  return boxes;
}

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  QuestionAnswer given{response == GTK_RESPONSE_OK, std::nullopt};
  if (given.accepted && asked->entry) given.text = gtk_entry_get_text(GTK_ENTRY(asked->entry));
  asked->give(given);
  gtk_widget_destroy(GTK_WIDGET(box));
}

// Every way a box ends comes here: a button, Escape, the frame's close, or its window going
// away. Unanswered, it is "取消".
void on_destroy(GtkWidget* box, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  auto& boxes = asked_boxes();
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [box](const auto& b) { return GTK_WIDGET(b.first) == box; }),
              boxes.end());
  asked->give({});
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

// A modal window takes the input of every window in its window group, and windows without a
// group of their own all share GTK's default one: the asking window gets a group of its own,
// so its box holds it and nothing else.
void hold_only(GtkWindow* window, GtkWindow* box) {
  if (!gtk_window_has_group(window)) {
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, window);
    g_object_unref(group);  // the window holds it
  }
  gtk_window_group_add_window(gtk_window_get_group(window), box);
}

GtkMessageType message_type(QuestionKind kind) {
  switch (kind) {
    case QuestionKind::notice: return GTK_MESSAGE_INFO;
    case QuestionKind::error: return GTK_MESSAGE_ERROR;
    default: return GTK_MESSAGE_QUESTION;
  }
}

}  // namespace

const char* question_kind_name(QuestionKind kind) {
  switch (kind) {
    case QuestionKind::notice: return "alert";
    case QuestionKind::confirm: return "confirm";
    case QuestionKind::prompt: return "prompt";
    case QuestionKind::leave_page: return "beforeunload";
    case QuestionKind::error: return "error";
  }
  return "alert";
}

void ask_question(GtkWindow* window, Question question, AnswerQuestion answer) {
  const bool has_cancel = question.kind != QuestionKind::notice && question.kind != QuestionKind::error;
  // An error box stands for the program, not for one window: it holds none of them.
  const bool is_modal = window && question.kind != QuestionKind::error;
  GtkWidget* box = gtk_message_dialog_new(
      is_modal ? window : nullptr,
      is_modal ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GtkDialogFlags(0),
      message_type(question.kind), GTK_BUTTONS_NONE, "%s", question.text.c_str());
  if (!question.detail.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", question.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Pebblo");
  gtk_window_set_position(GTK_WINDOW(box), is_modal ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(box), is_modal);
  if (!is_modal) gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  if (is_modal) hold_only(window, GTK_WINDOW(box));
  wrap_message(GTK_MESSAGE_DIALOG(box));
  if (has_cancel) gtk_dialog_add_button(GTK_DIALOG(box), "取消", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), "确定", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);

  auto* asked = new Asked{std::move(question), std::move(answer)};
  if (asked->question.kind == QuestionKind::prompt) {
    asked->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(asked->entry), asked->question.default_text.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(asked->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), asked->entry);
  }
  mark_chinese_labels(box);
  asked_boxes().emplace_back(GTK_DIALOG(box), asked);
  connect_signal(GTK_DIALOG(box), "response", on_response, asked);
  connect_signal(box, "destroy", on_destroy, asked);
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
}

std::vector<OpenQuestion> open_questions() {
  std::vector<OpenQuestion> open;
  for (const auto& [box, asked] : asked_boxes()) open.push_back({box, asked->question.kind, asked->question.text});
  return open;
}

void answer_question(GtkDialog* box, bool accept) {
  gtk_dialog_response(box, accept ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
}

}  // namespace pebblo::shell
