// Loaded by WebKit into the web process that all six pages share: on the program's one message,
// it lets go of what the pages no longer use (memory_release.cpp) before it answers. The pages
// share one JavaScript VM, so one collection covers them all. Any other message gets WebKit's
// own "unhandled". At load it also sets the pace at which the process returns freed memory
// (src/shell/scavenger_pace.cpp).
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include "shell/scavenger_pace.hpp"
#include "web_extension/heap_collector_message.hpp"
#include "web_extension/memory_release.hpp"

namespace {

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), pebblo::kCollectGarbageMessage) != 0 ||
      webkit_user_message_get_parameters(message) != nullptr)
    return FALSE;
  // Both are deprecated with WebKit's frame API, which has no successor in this API version;
  // the JSCContext of webkit_frame_get_js_context gives no JSContextRef for the C API.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  const bool emptied = pebblo::web_extension::let_go(context);
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(pebblo::kCollectGarbageMessage, g_variant_new_boolean(emptied)));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  pebblo::shell::slow_the_scavenger();
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
