// Update check, download and installer hand-off; the bodies arrive with the updater.
#include "main/commands/command.hpp"

namespace pebblo {

result<json> check_app_update(Context& ctx, const Args& args) { return not_yet_available(args); }

result<json> download_app_update(Context& ctx, const Args& args) {
  // An info that cannot be read is answered with its own argument error first, so a malformed call
  // gets a different reply from a well-formed one.
  auto info = args.get<ObjectRecord<"RemoteVersionInfo">>("info");
  if (!info) return info.error();
  return not_yet_available(args);
}

result<json> open_update_installer(Context& ctx, const Args& args) {
  // Checked in the same order as the download, though the table runs this one on the main thread.
  auto path = args.get<std::string>("path");
  if (!path) return path.error();
  return not_yet_available(args);
}

result<json> open_download_url(Context& ctx, const Args& args) {
  auto url = args.get<std::string>("url");
  if (!url) return url.error();
  return not_yet_available(args);
}

}  // namespace pebblo
