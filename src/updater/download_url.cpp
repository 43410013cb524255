/*
 * Decides which addresses an installer may come from: text is parsed first, then scheme,
 * credentials and host are tested in turn, and the first failing test supplies the error.
 */
#include "updater/download_url.hpp"

namespace pebblo::updater {

result<void> check_download_url(const url::Url& address) {
  if (address.scheme != "http" && address.scheme != "https") return error{0, "下载地址仅支持 http/https"};
  if (!address.username.empty() || !address.password.empty()) return error{0, "下载地址不能包含用户名或密码"};
  if (!address.host || address.host->text.empty()) return error{0, "下载地址缺少 host"};
  if (url::host_is_one_of(address.host->text, BLOCKED_HOSTS)) return error{0, "下载地址被安全策略拦截"};
  return {};
}

result<url::Url> validate_download_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return error{0, "下载地址无效：" + parsed.error().message};
  // Tests the parsed form, so the address judged is the very one returned.
  if (auto allowed = check_download_url(*parsed); !allowed) return allowed.error();
  return parsed;
}

}  // namespace pebblo::updater
