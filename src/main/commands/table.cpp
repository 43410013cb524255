// The command table: every name the pages may call, matched byte for byte, and whether its
// body runs on the main thread or as a task. Only the four commands that wait on the
// network are tasks.
#include <string_view>
#include <variant>

#include "main/commands/command.hpp"
#include "main/dispatch.hpp"

namespace pebblo {
namespace {

// Read only for entries holding a CommandBody: a DeferredBody starts on the calling thread
// whatever its entry says here.
enum class Run { sync, task };

struct Command {
  std::string_view name;
  Run run;
  // The function's own return type picks the alternative: result<json> gives a CommandBody,
  // result<Deferred> a DeferredBody, as with the three secret commands.
  std::variant<CommandBody, DeferredBody> body;
};

// Searched from the top, so if a name stood here twice, only its first entry would ever run.
constexpr Command kCommands[] = {
    {"ai_http_post", Run::task, ai_http_post},
    {"ai_http_stream", Run::task, ai_http_stream},
    {"check_app_update", Run::task, check_app_update},
    {"download_app_update", Run::task, download_app_update},
    {"open_update_installer", Run::sync, open_update_installer},
    {"open_download_url", Run::sync, open_download_url},
    {"set_secret", Run::sync, set_secret},
    {"get_secret", Run::sync, get_secret},
    {"delete_secret", Run::sync, delete_secret},
    {"emit_store_updated", Run::sync, emit_store_updated},
    {"check_data_folder", Run::sync, check_data_folder},
    {"keep_unreadable_store", Run::sync, keep_unreadable_store},
    {"resize_pet", Run::sync, resize_pet},
    {"set_always_on_top", Run::sync, set_always_on_top},
    {"show_speech_window", Run::sync, show_speech_window},
    {"hide_speech_window", Run::sync, hide_speech_window},
    {"resize_speech_window", Run::sync, resize_speech_window},
    {"reset_pet_window", Run::sync, reset_pet_window},
    {"open_dialog_window", Run::sync, open_dialog_window},
    {"close_dialog_window", Run::sync, close_dialog_window},
    {"toggle_dialog_window", Run::sync, toggle_dialog_window},
    {"open_todo_panel", Run::sync, open_todo_panel},
    {"handoff_speech_to_dialog", Run::sync, handoff_speech_to_dialog},
    {"open_image_preview", Run::sync, open_image_preview},
    {"close_image_preview", Run::sync, close_image_preview},
    {"trigger_screenshot", Run::sync, trigger_screenshot},
    {"desktop_get_screen_size", Run::sync, desktop_get_screen_size},
    {"desktop_get_cursor_position", Run::sync, desktop_get_cursor_position},
    {"desktop_move_mouse", Run::sync, desktop_move_mouse},
    {"desktop_left_click", Run::sync, desktop_left_click},
    {"quick_add_reminder", Run::sync, quick_add_reminder},
    {"finish_onboarding", Run::sync, finish_onboarding},
    {"reset_onboarding", Run::sync, reset_onboarding},
    {"open_settings", Run::sync, open_settings},
};

}  // namespace

// The call is moved from only once a name has matched. On false it is still whole, and the caller
// can reject it through its reply handle. For example, "get_secret" goes to run_deferred,
// "ai_http_post" to a thread of its own, and "resize_pet" runs before this returns.
bool dispatch_command(Context& ctx, CommandCall&& call) {
  for (const auto& command : kCommands) {
    if (command.name != call.name) continue;
    // This test comes first because std::get<CommandBody> below would throw on an entry that holds
    // a DeferredBody.
    if (auto deferred = std::get_if<DeferredBody>(&command.body))
      run_deferred(ctx, std::move(call), *deferred);
    else if (command.run == Run::task)
      run_task(ctx, std::move(call), std::get<CommandBody>(command.body));
    else
      run_sync(ctx, std::move(call), std::get<CommandBody>(command.body));
    // True says the call was handed over, not that it succeeded: a body's error travels through
    // the reply.
    return true;
  }
  return false;
}

// A dot anywhere in the name counts, so a table entry with one could not be reached through
// handle_call.
bool is_shell_operation(std::string_view name) { return name.find('.') != std::string_view::npos; }

bool handle_call(Context& ctx, CommandCall&& call) {
  if (is_shell_operation(call.name)) {
    // A refused operation still returns true here, since the refusal is itself the answer; a false
    // would make the caller answer a second time.
    dispatch_shell_operation(ctx, std::move(call));
    return true;
  }
  return dispatch_command(ctx, std::move(call));
}

}  // namespace pebblo
