// Test builds only: the answers a test gives for the next save dialog, the next file chooser,
// and the pages' confirm and alert questions, whose texts are recorded; and what the question
// boxes and file choosers open now show, read from their widgets.
#ifdef PEBBLO_TEST_BUILD
#include <gdk/gdkx.h>

#include "shell/downloads.hpp"
#include "shell/file_chooser.hpp"
#include "shell/glib_handle.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/question_box.hpp"
#include "shell/test_control.hpp"

namespace pebblo::shell {

// The static helpers behind the dialog ops and the view's hooks. Being a friend of TestControl,
// they can use its stored answers without the header having to name any dialog types.
struct DialogAnswers {
  static std::string label_of(GtkShell& shell, GtkWindow* window) {
    // The null check matters: a listed shell window may have a null widget itself, and a dialog
    // without a parent would otherwise get that window's label.
    for (const auto& w : shell.windows())
      if (window && w->window == window) return w->spec.label;
    return {};
  }

  // Labels come in the order of the given responses, not as laid out on screen. A response without
  // a button is skipped, so a box with OK alone lists one label.
  static json buttons_of(GtkDialog* dialog, std::initializer_list<gint> responses) {
    json buttons = json::array();
    for (gint response : responses)
      if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response))
        buttons.push_back(gtk_button_get_label(GTK_BUTTON(button)));
    return buttons;
  }

  // What every open box and chooser shows of itself.
  static json window_facts(GtkShell& shell, GtkWindow* window) {
    // There is no GdkWindow before the dialog is realized; xid is 0 until then.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    const char* title = gtk_window_get_title(window);
    return json{{"title", title ? title : ""},
                {"transientFor", label_of(shell, gtk_window_get_transient_for(window))},
                {"modal", static_cast<bool>(gtk_window_get_modal(window))},
                {"xid", surface ? static_cast<std::uint64_t>(gdk_x11_window_get_xid(surface)) : 0}};
  }

  static json shown(GtkShell& shell) {
    json list = json::array();
    for (const auto& open : open_questions()) {
      json facts = window_facts(shell, GTK_WINDOW(open.box));
      facts["kind"] = question_kind_name(open.kind);
      facts["text"] = open.text;
      facts["buttons"] = buttons_of(open.box, {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK});
      list.push_back(std::move(facts));
    }
    return list;
  }

  // Each filter as its name and rules: [kind, text] with kind 0 a name pattern, 1 a MIME type.
  static json filters_of(GtkFileChooser* chooser) {
    json list = json::array();
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f; f = f->next) {
      // The variant comes back floating, so it is sunk to be owned here. GTK offers no getters for
      // a filter's rules, and this form exposes them.
      gvariant_ptr shown(g_variant_ref_sink(gtk_file_filter_to_gvariant(GTK_FILE_FILTER(f->data))));
      const gchar* name = nullptr;
      GVariantIter* rules = nullptr;
      // The & leaves name pointing into the variant, which has to outlive its use, while the
      // iterator is newly allocated and freed below. A filter "Images" with the pattern *.png
      // becomes {"name":"Images","rules":[[0,"*.png"]]}.
      g_variant_get(shown.get(), "(&sa(us))", &name, &rules);
      json parts = json::array();
      guint32 kind = 0;
      const gchar* text = nullptr;
      while (g_variant_iter_next(rules, "(u&s)", &kind, &text)) parts.push_back(json::array({kind, text}));
      g_variant_iter_free(rules);
      list.push_back(json{{"name", name ? name : ""}, {"rules", std::move(parts)}});
    }
    // Only the list belongs to the caller; the filters stay the chooser's.
    g_slist_free(filters);
    return list;
  }

  static json choosers_shown(GtkShell& shell) {
    json list = json::array();
    for (GtkDialog* dialog : open_file_choosers()) {
      json facts = window_facts(shell, GTK_WINDOW(dialog));
      facts["buttons"] = buttons_of(dialog, {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT});
      facts["filters"] = filters_of(GTK_FILE_CHOOSER(dialog));
      facts["multiple"] = static_cast<bool>(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
      list.push_back(std::move(facts));
    }
    return list;
  }

  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto& control = *static_cast<TestControl*>(data);
    // FALSE lets WebKit's request go on to the ordinary chooser. Past this point the request is
    // settled here, with TRUE.
    if (!control.m_next_files) return FALSE;
    auto files = std::move(*control.m_next_files);
    // A moved-from optional still counts as set, so without the reset the next chooser would be
    // answered too.
    control.m_next_files.reset();
    // The outer optional says an answer was given; an empty inner one means the chooser is
    // cancelled.
    if (!files) {
      webkit_file_chooser_request_cancel(request);
      return TRUE;
    }
    // The names point into files, which therefore has to stay alive until the call below; the
    // closing null marks the end of the array.
    std::vector<const gchar*> names;
    for (const auto& f : *files) names.push_back(f.c_str());
    names.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, names.data());
    return TRUE;
  }

  // The test's answer for every question of the pages while one is given, recorded with its
  // window; a prompt accepted keeps its default text.
  static std::optional<QuestionAnswer> preset(TestControl& control, const ShellWindow& w, const Question& question) {
    // Without an answer nothing is recorded either, so the questions op lists only those answered
    // from here.
    if (!control.m_question_answer) return std::nullopt;
    control.m_questions.push_back(
        json{{"window", w.spec.label}, {"kind", question_kind_name(question.kind)}, {"text", question.text}});
    QuestionAnswer given{*control.m_question_answer, std::nullopt};
    // A refused prompt keeps no text, which sets it apart from one accepted with an empty default.
    if (given.accepted && question.kind == QuestionKind::prompt) given.text = question.default_text;
    return given;
  }
};

void TestControl::attach_view(ShellWindow& w) {
  end_web_process_at_load(w);
  connect_signal(w.view, "run-file-chooser", DialogAnswers::on_file_chooser, this);
  // The w of this callback is the window that asks, not the one being attached.
  set_preset_answer([this](const ShellWindow& w, const Question& question) {
    return DialogAnswers::preset(*this, w, question);
  });
  set_next_save_answer([this]() -> std::optional<SaveAnswer> {
    // Moving out leaves the member set, so the reset is what limits the answer to one dialog.
    auto answer = std::move(m_next_save);
    m_next_save.reset();
    return answer;
  });
}

// Returns nothing for an op it does not know, which handle_request then reports as unknown. A bad
// argument is an error result and leaves the stored answers as they were.
std::optional<result<json>> TestControl::dialog_request(const std::string& op, const json& request) {
  if (op == "answer_save_dialog") {
    // The request is const, and reading a missing key from a const JSON object is undefined, hence
    // the contains check first. A missing field thus counts as null, here and in the ops below.
    const json path = request.contains("path") ? request["path"] : json(nullptr);
    if (!path.is_null() && !path.is_string()) return result<json>(error{0, "path must be a text or null"});
    // Null still sets the outer optional: it stores an empty answer for the next save dialog and
    // does not withdraw an earlier one.
    m_next_save = path.is_string() ? std::optional<std::string>(path.get<std::string>()) : std::nullopt;
    return result<json>(json(nullptr));
  }
  if (op == "answer_file_chooser") {
    const json paths = request.contains("paths") ? request["paths"] : json(nullptr);
    std::optional<std::vector<std::string>> files;
    if (!paths.is_null()) {
      const auto bad = result<json>(error{0, "paths must be a list of texts or null"});
      if (!paths.is_array()) return bad;
      // Makes the list present even when it has no entries, so [] stays a selection of no files
      // while null means cancel.
      files.emplace();
      for (const auto& p : paths) {
        if (!p.is_string()) return bad;
        files->push_back(p.get<std::string>());
      }
    }
    // A chooser already open takes the answer, as its buttons would give it.
    if (auto open = open_file_choosers(); !open.empty()) {
      // Only the first open chooser is answered and nothing is stored, so the next one to open is
      // not affected.
      answer_file_chooser(open.front(), files);
      return result<json>(json(nullptr));
    }
    m_next_files = std::move(files);
    return result<json>(json(nullptr));
  }
  if (op == "answer_questions") {
    const json accept = request.contains("accept") ? request["accept"] : json(nullptr);
    if (!accept.is_null() && !accept.is_boolean()) return result<json>(error{0, "accept must be a boolean or null"});
    // Here null does withdraw: later questions are no longer answered, and boxes already open stay
    // as they are. True or false holds until changed.
    m_question_answer = accept.is_boolean() ? std::optional<bool>(accept.get<bool>()) : std::nullopt;
    // A box already open is answered as its button would answer it.
    if (m_question_answer)
      for (const auto& open : open_questions()) answer_question(open.box, *m_question_answer);
    return result<json>(json(nullptr));
  }
  if (op == "open_questions") return result<json>(DialogAnswers::shown(m_shell));
  if (op == "open_file_choosers") return result<json>(DialogAnswers::choosers_shown(m_shell));
  if (op == "questions") {
    json asked = std::move(m_questions);
    // The move leaves a null behind; with a fresh array, a second request without new questions
    // returns [] again.
    m_questions = json::array();
    return result<json>(std::move(asked));
  }
  return std::nullopt;
}

}  // namespace pebblo::shell
#endif
