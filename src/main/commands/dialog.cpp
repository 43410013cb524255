// The dialog and image-preview window commands. Once their arguments are read none of them
// fails: a missing window is skipped and window and event errors are dropped.
#include <optional>

#include "main/commands/command.hpp"
#include "main/dialog_window.hpp"
#include "main/windows.hpp"

namespace pebblo {

result<json> open_dialog_window(Context& ctx, const Args& args) {
  show_dialog_on_chat(ctx.platform);
  return json(nullptr);
}

// The dialog keeps its tab, its input and a reply still being written.
result<json> close_dialog_window(Context& ctx, const Args& args) {
  hide_window(ctx.platform, "dialog");
  return json(nullptr);
}

result<json> toggle_dialog_window(Context& ctx, const Args& args) {
  toggle_dialog(ctx.platform);
  return json(nullptr);
}

result<json> open_todo_panel(Context& ctx, const Args& args) {
  show_dialog_on_tab(ctx.platform, "todo");
  return json(nullptr);
}

// The draft goes out after the dialog is shown and focused, so its listener finds the chat
// tab in front. Without a dialog the text is dropped, but the bubble still goes away.
result<json> handoff_speech_to_dialog(Context& ctx, const Args& args) {
  auto text = args.get<std::string>("text");
  if (!text) return text.error();
  if (ctx.platform.has_window("dialog")) {
    show_dialog_on_chat(ctx.platform);
    json draft = json::object();
    draft["text"] = std::move(*text);
    draft["source"] = "speech";
    ctx.platform.emit("dialog-draft", std::move(draft));
  }
  hide_window(ctx.platform, "speech");
  return json(nullptr);
}

result<json> open_image_preview(Context& ctx, const Args& args) {
  auto data_url = args.get<std::string>("dataUrl");
  if (!data_url) return data_url.error();
  auto name = args.get<std::optional<std::string>>("name");
  if (!name) return name.error();
  if (!ctx.platform.has_window("image-preview")) return json(nullptr);
  (void)ctx.platform.show("image-preview");
  (void)ctx.platform.unminimize("image-preview");
  (void)ctx.platform.focus("image-preview");
  json payload = json::object();
  payload["dataUrl"] = std::move(*data_url);
  payload["name"] = *name ? json(std::move(**name)) : json(nullptr);
  ctx.platform.emit("image-preview-open", std::move(payload));
  return json(nullptr);
}

result<json> close_image_preview(Context& ctx, const Args& args) {
  hide_window(ctx.platform, "image-preview");
  return json(nullptr);
}

}  // namespace pebblo
