#pragma once
// The pages' questions and notices as the desktop's own message boxes, titled "Pebblo", with
// "取消" and "确定" (only "确定" for a notice); Escape or closing the box is "取消". A box holds
// only the window that asked: it is modal within that window's own window group, transient
// for it and centred on it, and every other window, the pet's clicks included, goes on working.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pebblo::shell {

struct ShellWindow;

enum class QuestionKind { notice, confirm, prompt, leave_page, error };

// The name tests and the page channel use: "alert", "confirm", "prompt", "beforeunload", "error".
const char* question_kind_name(QuestionKind kind);

struct Question {
  QuestionKind kind = QuestionKind::confirm;
  std::string text;
  std::string default_text;  // a prompt's field starts with it
  std::string detail;        // an error box's second paragraph
};

// How a box ended: accepted ("确定") or not, and a prompt's text when accepted.
struct QuestionAnswer {
  bool accepted = false;
  std::optional<std::string> text;
};
using AnswerQuestion = std::function<void(const QuestionAnswer&)>;

// Opens a box over the window, or, without a window, on its own. `answer` runs exactly once,
// also when the box goes with its window.
void ask_question(GtkWindow* window, Question question, AnswerQuestion answer);

// The pages' two ways to ask: the web view's own script dialogs, and the page object's `ask`,
// whose answer comes back as a promise, so the web process that all pages share goes on
// running their timers meanwhile. The first is per view, the second per content manager.
void ask_with_question_boxes(ShellWindow& w);
void connect_question_channel(ShellWindow& w);

// Test builds: a preset answer for the pages' questions (never for an error box), given in
// place of a box; none lets the box open.
using PresetAnswer = std::function<std::optional<QuestionAnswer>(const ShellWindow& w, const Question& question)>;
void set_preset_answer(PresetAnswer preset);

// The boxes open now, oldest first, and a way to answer one as its buttons do.
struct OpenQuestion {
  GtkDialog* box;
  QuestionKind kind;
  std::string text;
};
std::vector<OpenQuestion> open_questions();
void answer_question(GtkDialog* box, bool accept);

}  // namespace pebblo::shell
