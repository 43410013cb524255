// The pet and speech window commands; the bodies arrive with the pet window.
#include <cstdint>

#include "main/commands/command.hpp"

namespace pebblo {

result<json> resize_pet(Context& ctx, const Args& args) {
  auto size = args.get<std::uint32_t>("size");
  if (!size) return size.error();
  return not_yet_available(args);
}

result<json> set_always_on_top(Context& ctx, const Args& args) {
  auto on_top = args.get<bool>("onTop");
  if (!on_top) return on_top.error();
  return not_yet_available(args);
}

result<json> show_speech_window(Context& ctx, const Args& args) {
  auto text = args.get<std::string>("text");
  if (!text) return text.error();
  return not_yet_available(args);
}

result<json> hide_speech_window(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> resize_speech_window(Context& ctx, const Args& args) {
  auto width = args.get<std::uint32_t>("width");
  if (!width) return width.error();
  auto height = args.get<std::uint32_t>("height");
  if (!height) return height.error();
  return not_yet_available(args);
}

result<json> reset_pet_window(Context& ctx, const Args& args) { return not_yet_available(args); }

}  // namespace pebblo
