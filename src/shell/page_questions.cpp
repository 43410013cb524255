// Where the pages' questions come from. A script dialog (the page's window.confirm) keeps the
// web process waiting until it is answered, and with it every page's timers, because all six
// pages share that process; the pages therefore ask through the page object's `ask`, whose
// answer settles a promise. Script dialogs still get the same boxes, for anything that asks
// the old way.
#include <jsc/jsc.h>

#include <memory>

#include "platform/json.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/portable/app_origin.hpp"
#include "shell/question_box.hpp"

namespace pebblo::shell {
namespace {

constexpr const char* kChannel = "pebbloAsk";

PresetAnswer& preset_answer() {
  static PresetAnswer preset;
  return preset;
}

// A test's answer given in place of a box, if it has given one.
std::optional<QuestionAnswer> preset_for(const ShellWindow& w, const Question& question) {
  auto& preset = preset_answer();
  return preset ? preset(w, question) : std::nullopt;
}

QuestionKind kind_of(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return QuestionKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return QuestionKind::prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return QuestionKind::leave_page;
    default: return QuestionKind::notice;
  }
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  if (!w.window) return FALSE;
  Question question;
  question.kind = kind_of(webkit_script_dialog_get_dialog_type(dialog));
  const char* message = webkit_script_dialog_get_message(dialog);
  question.text = message ? message : "";
  if (question.kind == QuestionKind::prompt) {
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    question.default_text = initial ? initial : "";
  }
  auto apply = [dialog](const QuestionAnswer& given) {
    // Not set, a confirm is false and a prompt null, as for a cancelled one.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog, given.accepted);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        if (given.accepted && given.text) webkit_script_dialog_prompt_set_text(dialog, given.text->c_str());
        break;
      default: break;
    }
  };
  // Answered within the signal, the dialog is WebKit's to close.
  if (auto given = preset_for(w, question)) {
    apply(*given);
    return TRUE;
  }
  // A reference of ours, so the dialog outlives the signal; closing it lets the page go on.
  webkit_script_dialog_ref(dialog);
  ask_question(w.window, std::move(question), [dialog, apply](const QuestionAnswer& given) {
    apply(given);
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  });
  return TRUE;
}

using reply_ptr = handle<WebKitScriptMessageReply*, webkit_script_message_reply_unref>;

// WebKit turns an answer into the page's value inside its own JavaScript context; a value made in
// a context of ours would leave its text in the wrong virtual machine's tables (see bridge.cpp).
// So the answer is a value WebKit makes itself, the result of a call into the asking page. A page
// that is gone gets nothing, and WebKit settles its promise with `undefined`.
void answer_page(WebKitWebView* asking, reply_ptr reply, bool accepted) {
  if (!asking) return;
  webkit_web_view_call_async_javascript_function(
      asking, accepted ? "return true;" : "return false;", -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        reply_ptr reply(static_cast<WebKitScriptMessageReply*>(data));
        gobject_ptr<JSCValue> value(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        if (value) webkit_script_message_reply_return_value(reply.get(), value.get());
      },
      reply.release());
}

// The page object posts {"kind": "confirm" | "alert", "text": …} as one JSON text and gets
// true for "确定", false otherwise.
gboolean on_ask(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& w = *static_cast<ShellWindow*>(data);
  const char* uri = w.view ? webkit_web_view_get_uri(w.view) : nullptr;
  if (!w.window || !uri || !is_app_uri(uri) || !jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "提问被拒绝");
    return TRUE;
  }
  gchar_ptr text(jsc_value_to_string(value));
  const json message = json::parse(text.get(), nullptr, false);
  const bool is_question = message.is_object() && message.contains("kind") && message.contains("text") &&
                           message["text"].is_string() &&
                           (message["kind"] == "confirm" || message["kind"] == "alert");
  if (!is_question) {
    webkit_script_message_reply_return_error_message(reply, "提问被拒绝：消息格式无效");
    return TRUE;
  }
  Question question;
  question.kind = message["kind"] == "confirm" ? QuestionKind::confirm : QuestionKind::notice;
  question.text = message["text"].get<std::string>();
  if (auto given = preset_for(w, question)) {
    answer_page(w.view, reply_ptr(webkit_script_message_reply_ref(reply)), given->accepted);
    return TRUE;
  }
  // The view outlives a question box of its window, but a rebuild may replace it meanwhile.
  auto asking = std::make_shared<GWeakRef>();
  g_weak_ref_init(asking.get(), w.view);
  auto held = std::make_shared<reply_ptr>(webkit_script_message_reply_ref(reply));
  ask_question(w.window, std::move(question), [asking, held](const QuestionAnswer& given) {
    gobject_ptr<WebKitWebView> view(static_cast<WebKitWebView*>(g_weak_ref_get(asking.get())));
    g_weak_ref_clear(asking.get());
    answer_page(view.get(), std::move(*held), given.accepted);
  });
  return TRUE;
}

}  // namespace

void ask_with_question_boxes(ShellWindow& w) { connect_signal(w.view, "script-dialog", on_script_dialog, &w); }

void connect_question_channel(ShellWindow& w) {
  WebKitUserContentManager* content = w.content.get();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannel, nullptr);
  connect_signal(content, (std::string("script-message-with-reply-received::") + kChannel).c_str(), on_ask, &w);
}

void set_preset_answer(PresetAnswer preset) { preset_answer() = std::move(preset); }

}  // namespace pebblo::shell
