// check_app_update: the manifest from the maker's server, read strictly, its installer
// address checked, its version compared with ours.
#include "main/commands/command.hpp"
#include "platform/http/http.hpp"
#include "updater/download_url.hpp"
#include "updater/limits.hpp"
#include "updater/remote_version_info.hpp"
#include "updater/server_address.hpp"
#include "updater/version.hpp"

namespace pebblo {

namespace {

// Redirects keep to the manifest's own transport rule, so an https manifest never goes on
// over plain http, and never to a metadata host.
result<void> check_manifest_hop(const url::Url& target) {
  if (!updater::is_acceptable_server(target) || !target.host ||
      url::host_is_one_of(target.host->text, updater::BLOCKED_HOSTS))
    return error{0, "重定向到了不允许的地址"};
  return {};
}

result<std::string> fetch_manifest() {
  auto address = url::parse(updater::manifest_address());
  if (!address) return error{0, "检查更新失败：" + address.error().message};
  http::Request request;
  request.url = std::move(*address);
  request.check_redirect = check_manifest_hop;
  request.limits = updater::check_limits();

  std::uint16_t status = 0;
  std::string body;
  http::ResponseHandler handler;
  handler.on_head = [&](std::uint16_t s) { status = s; };
  handler.on_data = [&](std::string_view bytes) {
    if (!http::is_success(status)) return false;  // the status says it all; the body is not read
    body.append(bytes);
    return true;
  };
  auto outcome = http::perform(request, handler);
  if (status != 0 && !http::is_success(status)) return error{0, "检查更新失败：HTTP " + std::to_string(status)};
  if (!outcome) {
    switch (outcome.error().code) {
      case http::kSendFailed:
      case http::kBodyTimedOut: return error{0, "检查更新失败：" + outcome.error().message};
      case http::kBodyTooLarge: return error{0, "检查更新失败：版本信息超过 64KB"};
      default: return error{0, "版本信息解析失败：" + outcome.error().message};
    }
  }
  return body;
}

}  // namespace

result<json> check_app_update(Context& ctx, const Args& args) {
  auto body = fetch_manifest();
  if (!body) return body.error();
  auto parsed = updater::parse_strict_json(*body);
  if (!parsed) return error{0, "版本信息解析失败：" + parsed.error().message};
  auto info = updater::RemoteVersionInfo::decode(*parsed);
  if (!info) return error{0, "版本信息解析失败：" + info.error().message};
  if (auto allowed = updater::validate_download_url(info->download_url); !allowed) return allowed.error();

  json reply = json::object();
  reply["currentVersion"] = updater::kCurrentVersion;
  reply["latestVersion"] = info->version;
  reply["hasUpdate"] = updater::is_newer_version(info->version, updater::kCurrentVersion);
  reply["info"] = info->to_json();
  return reply;
}

}  // namespace pebblo
