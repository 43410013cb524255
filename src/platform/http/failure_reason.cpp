#include <cstring>
#include <string>

#include "platform/http/detail.hpp"

namespace pebblo::http::detail {

namespace {

std::string with_detail(std::string text, const std::string& detail) {
  return detail.empty() ? text : text + "（" + detail + "）";
}

std::string os_error(long os_errno) { return os_errno > 0 ? std::strerror(static_cast<int>(os_errno)) : std::string(); }

}  // namespace

// libcurl's own messages are not used wholesale: some of them quote the URL, and the URL's
// query may hold a key. The TLS messages are kept, they name only the certificate problem.
std::string failure_reason(CURLcode code, long os_errno, const char* error_buffer) {
  const std::string buffer = error_buffer ? error_buffer : "";
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "无法解析服务器地址";
    case CURLE_COULDNT_RESOLVE_PROXY: return "无法解析代理服务器地址";
    case CURLE_COULDNT_CONNECT: return with_detail("无法连接到服务器", os_error(os_errno));
    case CURLE_PROXY: return "代理服务器拒绝了连接";
    case CURLE_PEER_FAILED_VERIFICATION: return with_detail("服务器证书验证失败", buffer);
    case CURLE_SSL_CONNECT_ERROR: return with_detail("TLS 握手失败", buffer);
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return with_detail("TLS 证书设置有误", buffer);
    case CURLE_SEND_ERROR: return with_detail("发送请求失败", os_error(os_errno));
    case CURLE_RECV_ERROR: return with_detail("接收数据失败", os_error(os_errno));
    case CURLE_PARTIAL_FILE: return "连接在响应结束前断开";
    case CURLE_GOT_NOTHING: return "服务器没有返回任何数据";
    // Only http and https reach libcurl, so "unsupported protocol" means an HTTP/0.9 answer.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY: return "服务器的响应不是有效的 HTTP";
    case CURLE_BAD_CONTENT_ENCODING: return "响应的内容编码无效";
    case CURLE_OPERATION_TIMEDOUT: return "请求超时";
    case CURLE_URL_MALFORMAT: return "地址无效";
    case CURLE_OUT_OF_MEMORY: return "内存不足";
    case CURLE_WRITE_ERROR: return "接收已中止";
    default: return with_detail("网络错误", curl_easy_strerror(code));
  }
}

}  // namespace pebblo::http::detail
