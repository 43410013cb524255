// The dialog and image-preview window commands; the bodies arrive with the dialog window.
#include <optional>

#include "main/commands/command.hpp"

namespace pebblo {

result<json> open_dialog_window(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> close_dialog_window(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> toggle_dialog_window(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> open_todo_panel(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> handoff_speech_to_dialog(Context& ctx, const Args& args) {
  auto text = args.get<std::string>("text");
  if (!text) return text.error();
  return not_yet_available(args);
}

result<json> open_image_preview(Context& ctx, const Args& args) {
  auto data_url = args.get<std::string>("dataUrl");
  if (!data_url) return data_url.error();
  auto name = args.get<std::optional<std::string>>("name");
  if (!name) return name.error();
  return not_yet_available(args);
}

result<json> close_image_preview(Context& ctx, const Args& args) { return not_yet_available(args); }

}  // namespace pebblo
