#pragma once
// The pages' confirm, alert and prompt as the desktop's own message boxes: modal, transient
// for the asking window and centred on it, titled "Pebblo", with "取消" and "确定" (only
// "确定" for a notice). Escape or closing the box is "取消".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace pebblo::shell {

struct ShellWindow;

// Answers the view's script dialogs with question boxes over its window.
void ask_with_question_boxes(ShellWindow& w);

// The boxes open now, oldest first, and a way to answer one as its buttons do.
struct OpenQuestion {
  GtkDialog* box;
  WebKitScriptDialogType kind;
  const char* text;
};
std::vector<OpenQuestion> open_questions();
void answer_question(GtkDialog* box, bool accept);

}  // namespace pebblo::shell
