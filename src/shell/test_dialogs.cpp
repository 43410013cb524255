// Test builds only: the answers a test gives for the next save dialog, the next file chooser,
// and the pages' confirm and alert questions, whose texts are recorded; and what the question
// boxes open now show, read from their widgets.
#ifdef PEBBLO_TEST_BUILD
#include <gdk/gdkx.h>

#include "shell/downloads.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/question_box.hpp"
#include "shell/test_control.hpp"

namespace pebblo::shell {

struct DialogAnswers {
  static json shown(GtkShell& shell) {
    json list = json::array();
    for (const auto& open : open_questions()) {
      GtkWindow* box = GTK_WINDOW(open.box);
      GtkWindow* parent = gtk_window_get_transient_for(box);
      std::string parent_label;
      for (const auto& w : shell.windows())
        if (parent && w->window == parent) parent_label = w->spec.label;
      json buttons = json::array();
      for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK})
        if (GtkWidget* button = gtk_dialog_get_widget_for_response(open.box, response))
          buttons.push_back(gtk_button_get_label(GTK_BUTTON(button)));
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(box));
      const char* title = gtk_window_get_title(box);
      list.push_back(json{{"kind", question_kind_name(open.kind)},
                          {"text", open.text},
                          {"title", title ? title : ""},
                          {"buttons", std::move(buttons)},
                          {"transientFor", parent_label},
                          {"modal", static_cast<bool>(gtk_window_get_modal(box))},
                          {"xid", surface ? static_cast<std::uint64_t>(gdk_x11_window_get_xid(surface)) : 0}});
    }
    return list;
  }

  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto& control = *static_cast<TestControl*>(data);
    if (!control.m_next_files) return FALSE;
    auto files = std::move(*control.m_next_files);
    control.m_next_files.reset();
    if (!files) {
      webkit_file_chooser_request_cancel(request);
      return TRUE;
    }
    std::vector<const gchar*> names;
    for (const auto& f : *files) names.push_back(f.c_str());
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, names.data());
    return TRUE;
  }

  // The test's answer for every question of the pages while one is given, recorded with its
  // window; a prompt accepted keeps its default text.
  static std::optional<QuestionAnswer> preset(TestControl& control, const ShellWindow& w, const Question& question) {
    if (!control.m_question_answer) return std::nullopt;
    control.m_questions.push_back(
        json{{"window", w.spec.label}, {"kind", question_kind_name(question.kind)}, {"text", question.text}});
    QuestionAnswer given{*control.m_question_answer, std::nullopt};
    if (given.accepted && question.kind == QuestionKind::prompt) given.text = question.default_text;
    return given;
  }
};

void TestControl::attach_view(ShellWindow& w) {
  end_web_process_at_load(w);
  connect_signal(w.view, "run-file-chooser", DialogAnswers::on_file_chooser, this);
  set_preset_answer([this](const ShellWindow& w, const Question& question) {
    return DialogAnswers::preset(*this, w, question);
  });
  set_next_save_answer([this]() -> std::optional<SaveAnswer> {
    auto answer = std::move(m_next_save);
    m_next_save.reset();
    return answer;
  });
}

std::optional<result<json>> TestControl::dialog_request(const std::string& op, const json& request) {
  if (op == "answer_save_dialog") {
    const json path = request.contains("path") ? request["path"] : json(nullptr);
    if (!path.is_null() && !path.is_string()) return result<json>(error{0, "path must be a text or null"});
    m_next_save = path.is_string() ? std::optional<std::string>(path.get<std::string>()) : std::nullopt;
    return result<json>(json(nullptr));
  }
  if (op == "answer_file_chooser") {
    const json paths = request.contains("paths") ? request["paths"] : json(nullptr);
    if (paths.is_null()) {
      m_next_files = std::optional<std::vector<std::string>>();
      return result<json>(json(nullptr));
    }
    const auto bad = result<json>(error{0, "paths must be a list of texts or null"});
    if (!paths.is_array()) return bad;
    std::vector<std::string> files;
    for (const auto& p : paths) {
      if (!p.is_string()) return bad;
      files.push_back(p.get<std::string>());
    }
    m_next_files = std::move(files);
    return result<json>(json(nullptr));
  }
  if (op == "answer_questions") {
    const json accept = request.contains("accept") ? request["accept"] : json(nullptr);
    if (!accept.is_null() && !accept.is_boolean()) return result<json>(error{0, "accept must be a boolean or null"});
    m_question_answer = accept.is_boolean() ? std::optional<bool>(accept.get<bool>()) : std::nullopt;
    // A box already open is answered as its button would answer it.
    if (m_question_answer)
      for (const auto& open : open_questions()) answer_question(open.box, *m_question_answer);
    return result<json>(json(nullptr));
  }
  if (op == "open_questions") return result<json>(DialogAnswers::shown(m_shell));
  if (op == "questions") {
    json asked = std::move(m_questions);
    m_questions = json::array();
    return result<json>(std::move(asked));
  }
  return std::nullopt;
}

}  // namespace pebblo::shell
#endif
