// download_app_update: the installer the manifest names, refused unless its SHA-256 is the
// manifest's, verified in memory before a byte reaches the update folder.
#include "main/commands/command.hpp"
#include "platform/http/http.hpp"
#include "updater/download_url.hpp"
#include "updater/installer_file.hpp"
#include "updater/limits.hpp"
#include "updater/remote_version_info.hpp"
#include "updater/update_folder.hpp"

namespace pebblo {

namespace {

// Streams one response into `body`. After an error the body may hold part of an installer, so the
// caller returns without using it.
result<void> receive(const url::Url& address, updater::InstallerBody& body) {
  http::Request request;
  request.url = address;
  // The policy that passed the manifest's address also judges redirects, so an allowed address
  // cannot lead on to a blocked host.
  request.check_redirect = updater::check_download_url;
  request.limits = updater::download_limits();

  std::uint16_t status = 0;
  http::ResponseHandler handler;
  handler.on_head = [&](std::uint16_t s) { status = s; };
  handler.on_data = [&](std::string_view bytes) {
    // Turns away an error page's bytes, so they enter neither the hash nor the size.
    if (!http::is_success(status)) return false;
    body.append(bytes);
    return true;
  };
  auto outcome = http::perform(request, handler);
  // Tested before the outcome, because the refusal in on_data can itself make the transfer fail: a
  // 404 is then reported as HTTP 404 and not as a failed read. Status 0 means no head arrived,
  // which the outcome explains.
  if (status != 0 && !http::is_success(status)) return error{0, "下载更新失败：HTTP " + std::to_string(status)};
  if (!outcome) {
    switch (outcome.error().code) {
      case http::kSendFailed: return error{0, "下载更新失败：" + outcome.error().message};
      case http::kBodyTooLarge: return error{0, "更新包超过 250MB，已取消保存"};
      default: return error{0, "读取更新包失败：" + outcome.error().message};
    }
  }
  return {};
}

}  // namespace

result<json> download_app_update(Context& ctx, const Args& args) {
  auto info = args.get<updater::RemoteVersionInfo>("info");
  if (!info) return info.error();
  auto address = updater::validate_download_url(info->download_url);
  if (!address) return address.error();
  // A missing hash and a malformed one both become nullopt, so the command ends before any request
  // is sent.
  auto expected = info->sha256 ? updater::normalise_sha256(*info->sha256) : std::nullopt;
  if (!expected) return error{0, "版本信息中的 SHA256 无效"};

  updater::InstallerBody body;
  if (auto received = receive(*address, body); !received) return received.error();
  if (body.size() == 0) return error{0, "下载到的更新包为空"};
  // Finishing the hash ends it, so this is called once, after the last append. Both texts are
  // upper-case hexadecimal, so comparing strings is enough.
  const std::string digest = body.digest();
  if (digest != *expected) return error{0, "更新包校验失败：SHA256 不匹配\n期望：" + *expected + "\n实际：" + digest};

  const std::string name = updater::installer_file_name(*address, info->version);
  auto folder_path = updater::update_folder_path(ctx.platform);
  if (!folder_path) return error{0, "创建更新目录失败：" + folder_path.error().message};
  auto folder = open_private_folder(*folder_path);
  if (!folder) return error{0, "创建更新目录失败：" + folder.error().message};
  if (auto saved = updater::save_installer(*folder, name, body); !saved) return saved.error();

  json reply = json::object();
  reply["path"] = (*folder_path / name).string();
  reply["fileName"] = name;
  reply["sha256"] = digest;
  reply["size"] = body.size();
  return reply;
}

}  // namespace pebblo
