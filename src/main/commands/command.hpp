#pragma once
// The shape every command body has: it reads its arguments, calls the platform and returns
// a value or an error text. The dispatcher does the rest (thread, catch-all, reply).
#include <functional>
#include <string>

#include "main/args.hpp"
#include "main/command_call.hpp"
#include "main/context.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"

namespace pebblo {

using CommandBody = result<json> (*)(Context& ctx, const Args& args);

// A body whose answer comes later, on the main thread: the credential store may wait for the
// user to unlock it. It reads its arguments like any body and returns the work that answers
// the call, which the dispatcher starts at once with the call's reply handle.
using Deferred = std::function<void(Reply reply)>;
using DeferredBody = result<Deferred> (*)(Context& ctx, const Args& args);
// A deferred answer that is known at once.
Deferred answer_now(result<json> value);

// The answer of a command whose feature has not landed yet, after its arguments were read.
inline error not_yet_available(const Args& args) { return error{0, "该功能尚未提供：" + args.command()}; }

// Runs a body on the main thread and answers the call before returning.
void run_sync(Context& ctx, CommandCall&& call, CommandBody body);
// Runs a body on a thread of its own, detached, and answers the call from there. The reply
// reaches the page through the main thread's ordered queue, after the events the body emitted.
void run_task(Context& ctx, CommandCall&& call, CommandBody body);
// Runs a deferred body on the main thread; the call is answered when its work says so.
void run_deferred(Context& ctx, CommandCall&& call, DeferredBody body);

// --- bodies, by feature ---
// AI request proxy
result<json> ai_http_post(Context& ctx, const Args& args);
result<json> ai_http_stream(Context& ctx, const Args& args);
// updates
result<json> check_app_update(Context& ctx, const Args& args);
result<json> download_app_update(Context& ctx, const Args& args);
result<json> open_update_installer(Context& ctx, const Args& args);
result<json> open_download_url(Context& ctx, const Args& args);
// credential store
result<Deferred> set_secret(Context& ctx, const Args& args);
result<Deferred> get_secret(Context& ctx, const Args& args);
result<Deferred> delete_secret(Context& ctx, const Args& args);
// cross-window sync
result<json> emit_store_updated(Context& ctx, const Args& args);
// the data folder that web storage is written to
result<json> check_data_folder(Context& ctx, const Args& args);
result<json> keep_unreadable_store(Context& ctx, const Args& args);
// pet and speech windows
result<json> resize_pet(Context& ctx, const Args& args);
result<json> set_always_on_top(Context& ctx, const Args& args);
result<json> show_speech_window(Context& ctx, const Args& args);
result<json> hide_speech_window(Context& ctx, const Args& args);
result<json> resize_speech_window(Context& ctx, const Args& args);
result<json> reset_pet_window(Context& ctx, const Args& args);
// dialog and image preview windows
result<json> open_dialog_window(Context& ctx, const Args& args);
result<json> close_dialog_window(Context& ctx, const Args& args);
result<json> toggle_dialog_window(Context& ctx, const Args& args);
result<json> open_todo_panel(Context& ctx, const Args& args);
result<json> handoff_speech_to_dialog(Context& ctx, const Args& args);
result<json> open_image_preview(Context& ctx, const Args& args);
result<json> close_image_preview(Context& ctx, const Args& args);
// screen capture and desktop input
result<json> trigger_screenshot(Context& ctx, const Args& args);
result<json> desktop_get_screen_size(Context& ctx, const Args& args);
result<json> desktop_get_cursor_position(Context& ctx, const Args& args);
result<json> desktop_move_mouse(Context& ctx, const Args& args);
result<json> desktop_left_click(Context& ctx, const Args& args);
// reminders
result<json> quick_add_reminder(Context& ctx, const Args& args);
// onboarding
result<json> finish_onboarding(Context& ctx, const Args& args);
result<json> reset_onboarding(Context& ctx, const Args& args);
// settings
result<json> open_settings(Context& ctx, const Args& args);

}  // namespace pebblo
