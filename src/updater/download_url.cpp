#include "updater/download_url.hpp"

namespace pebblo::updater {

result<url::Url> validate_download_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed) return error{0, "下载地址无效：" + parsed.error().message};
  if (parsed->scheme != "http" && parsed->scheme != "https") return error{0, "下载地址仅支持 http/https"};
  if (!parsed->username.empty() || !parsed->password.empty()) return error{0, "下载地址不能包含用户名或密码"};
  if (!parsed->host || parsed->host->text.empty()) return error{0, "下载地址缺少 host"};
  if (url::host_is_one_of(parsed->host->text, BLOCKED_HOSTS)) return error{0, "下载地址被安全策略拦截"};
  return parsed;
}

}  // namespace pebblo::updater
