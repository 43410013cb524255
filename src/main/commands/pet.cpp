// The pet and speech window commands. Sizes are physical pixels; none of them fails once its
// arguments are read: a missing window is skipped and window errors are dropped.
#include <cstdint>

#include "main/commands/command.hpp"
#include "main/pet_geometry.hpp"
#include "main/pet_window.hpp"
#include "main/text_units.hpp"
#include "main/windows.hpp"

namespace pebblo {

result<json> resize_pet(Context& ctx, const Args& args) {
  auto size = args.get<std::uint32_t>("size");
  if (!size) return size.error();
  if (!ctx.platform.has_window("pet")) return json(nullptr);
  disable_window_shadow(ctx.platform, "pet");
  (void)ctx.platform.set_size("pet", pet_size_for(*size));
  // The bubble stays where it is: only a move of the pet takes it along.
  return json(nullptr);
}

result<json> set_always_on_top(Context& ctx, const Args& args) {
  auto on_top = args.get<bool>("onTop");
  if (!on_top) return on_top.error();
  if (ctx.platform.has_window("pet")) (void)ctx.platform.set_always_on_top("pet", *on_top);
  return json(nullptr);
}

// Far more than a line the pet says; the window's size is still chosen from the whole text.
constexpr std::size_t kSpeechLineLimit = 2000;

result<json> show_speech_window(Context& ctx, const Args& args) {
  auto text = args.get<std::string>("text");
  if (!text) return text.error();
  if (!ctx.platform.has_window("speech")) return json(nullptr);
  disable_window_shadow(ctx.platform, "speech");
  // Code points, not UTF-16 units: an emoji is one character of the line.
  const PixelSize size = speech_size_for(count_code_points(*text));
  (void)ctx.platform.set_size("speech", size);
  place_speech_bubble(ctx.platform, size);
  // Shown without the focus: the bubble must not take the keyboard from what the user types in.
  (void)ctx.platform.show("speech");
  // The bubble's line shows a few lines and scrolls; laying out megabytes of it held the shared
  // web process, and with it every window, for over a minute.
  ctx.platform.emit("speech-message", json{{"text", first_code_points(*text, kSpeechLineLimit)}});
  return json(nullptr);
}

result<json> hide_speech_window(Context& ctx, const Args& args) {
  hide_window(ctx.platform, "speech");
  return json(nullptr);
}

result<json> resize_speech_window(Context& ctx, const Args& args) {
  auto width = args.get<std::uint32_t>("width");
  if (!width) return width.error();
  auto height = args.get<std::uint32_t>("height");
  if (!height) return height.error();
  if (!ctx.platform.has_window("speech")) return json(nullptr);
  const auto scale = ctx.platform.scale_factor("speech");
  const PixelSize size = clamp_speech_size(*width, *height, scale ? integer_scale(*scale) : 1);
  (void)ctx.platform.set_size("speech", size);
  place_speech_bubble(ctx.platform, size);
  return json(nullptr);
}

result<json> reset_pet_window(Context& ctx, const Args& args) {
  recenter_pet_window(ctx.platform);
  return json(nullptr);
}

}  // namespace pebblo
