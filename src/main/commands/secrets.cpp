// The credential store; the bodies arrive with it.
#include "main/commands/command.hpp"

namespace pebblo {

result<json> set_secret(Context& ctx, const Args& args) {
  auto key = args.get<std::string>("key");
  if (!key) return key.error();
  auto value = args.get<std::string>("value");
  if (!value) return value.error();
  return not_yet_available(args);
}

result<json> get_secret(Context& ctx, const Args& args) {
  auto key = args.get<std::string>("key");
  if (!key) return key.error();
  return not_yet_available(args);
}

result<json> delete_secret(Context& ctx, const Args& args) {
  auto key = args.get<std::string>("key");
  if (!key) return key.error();
  return not_yet_available(args);
}

}  // namespace pebblo
