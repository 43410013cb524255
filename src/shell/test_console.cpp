/*
 * Injects a capture script into a window's pages and keeps what it posts back in TestControl's
 * m_console. attach wires up one window; from then on each string message runs through
 * on_console_message into record_console, which tags it with the window's label. The lines pile up
 * there until a console request takes them.
 */
#ifdef PEBBLO_TEST_BUILD
// Test builds only: the pages' console messages and uncaught errors, kept for the `console`
// request of the test-control socket.
#include "platform/json.hpp"
#include "shell/gtk_shell.hpp"
#include "shell/scripts.hpp"
#include "shell/test_control.hpp"

namespace pebblo::shell {

void record_console(TestControl& control, const ShellWindow& w, const std::string& message) {
  // Parsing with exceptions off turns malformed text into a discarded value, which is no object
  // and is dropped below.
  json entry = json::parse(message, nullptr, false);
  if (!entry.is_object()) return;
  control.m_console.push_back(TestControl::ConsoleLine{w.spec.label, entry.value("level", std::string("log")),
                                                       entry.value("text", std::string())});
}

namespace {

// Belongs to the signal connection and is deleted with its closure. Both pointers are borrowed and
// have to outlive that connection.
struct ConsoleSource {
  TestControl* control;
  ShellWindow* window;
};

void on_console_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto* source = static_cast<ConsoleSource*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!jsc_value_is_string(value)) return;
  gchar_ptr text(jsc_value_to_string(value));
  record_console(*source->control, *source->window, text.get());
}

}  // namespace

void TestControl::attach(ShellWindow& w) {
  WebKitUserContentManager* content = w.content.get();
  const char* allowed[] = {"pebblo://localhost/*", nullptr};
  // Document start puts the capture in place before the page's own scripts can log anything.
  handle<WebKitUserScript*, webkit_user_script_unref> script(
      webkit_user_script_new(scripts::console_capture.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  // This name has to equal the detail after "::" in the signal below, or no message reaches the
  // callback.
  webkit_user_content_manager_register_script_message_handler(content, "pebbloConsole");
  connect_signal(content, "script-message-received::pebbloConsole", on_console_message, new ConsoleSource{this, &w},
                 +[](gpointer p, GClosure*) { delete static_cast<ConsoleSource*>(p); });
}

}  // namespace pebblo::shell
#endif
