/*
 * Runs one HTTP request through libcurl and follows its redirects in a loop of its own. perform
 * sets up a single easy handle and uses it for each hop; during a transfer libcurl calls back into
 * on_open_socket, on_header and on_body, which share one HopState. Those callbacks decide what
 * reaches the caller's handler and record why a transfer was cut short. After the transfer perform
 * reads the same flags to choose between another hop, the final status and an error code. fetch is
 * a thin layer on top that collects the body in memory.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>

#include "platform/http/detail.hpp"
#include "platform/url/encoding.hpp"

namespace pebblo::http {

namespace {

using namespace detail;

// Ten redirects are followed, so up to eleven requests go out; a redirect answer to the eleventh
// is the failure.
constexpr int kMaxRedirects = 10;
// libcurl has no "no connect timeout": zero means its 300 s default. A year is as good as none.
constexpr long kNoTimeout = 365L * 24 * 3600;

struct easy_deleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using curl_easy_ptr = std::unique_ptr<CURL, easy_deleter>;

// What the callbacks of one hop see and record.
struct HopState {
  // Borrowed from perform's caller, which is blocked in the call for as long as the callbacks can
  // run.
  const ResponseHandler* handler = nullptr;
  std::uint16_t status = 0;
  std::string location;
  bool has_location = false;
  bool is_redirect = false;    // the head of a redirect arrived; its body is dropped
  bool head_delivered = false; // the final head arrived and went to the handler
  bool stopped = false;        // the handler asked to stop
  bool peer_blocked = false;
  std::optional<std::uint64_t> max_body;
  std::uint64_t body_bytes = 0;
  bool too_large = false;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// libcurl calls this once per header line, line ending included. Any return value other than the
// full length would abort the transfer, so every path returns line.size().
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<HopState*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {  // a new response head (an interim 1xx may come first)
    hop.location.clear();
    hop.has_location = false;
    const auto space = line.find(' ');
    hop.status = 0;
    // Reads the digits after the first space: "HTTP/1.1 404 Not Found" gives 4, 40, then 404. A
    // status line without a space leaves the status at 0.
    for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
         i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
      hop.status = static_cast<std::uint16_t>(hop.status * 10 + (line[i] - '0'));
    return line.size();
  }
  if (trim(line).empty()) {  // end of a head
    // An interim head such as 100 ends here without being reported; the next status line starts
    // the record afresh.
    if (hop.status < 200) return line.size();
    // A redirect status without a Location cannot be followed, so it goes to the handler as a
    // final answer. The head_delivered test below keeps on_head to one call even if trailers after
    // the body bring another blank line.
    if (is_redirect_status(hop.status) && hop.has_location) {
      hop.is_redirect = true;
    } else if (!hop.head_delivered) {
      hop.head_delivered = true;
      if (hop.handler->on_head) hop.handler->on_head(hop.status);
    }
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && url::detail::iequals_ascii(trim(line.substr(0, colon)), "Location")) {
    hop.location = std::string(trim(line.substr(colon + 1)));
    hop.has_location = true;
  }
  return line.size();
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& hop = *static_cast<HopState*>(user);
  const size_t length = size * count;
  if (hop.is_redirect || !hop.head_delivered || length == 0) return length;
  hop.body_bytes += length;
  // The count includes the current piece, which is refused whole: with a limit of 10, pieces of 6
  // and 5 bytes deliver 6 and stop at 11. A body of exactly the limit passes.
  if (hop.max_body && hop.body_bytes > *hop.max_body) {
    hop.too_large = true;
    return 0;
  }
  if (hop.handler->on_data && !hop.handler->on_data(std::string_view(data, length))) {
    hop.stopped = true;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  return length;
}

// Called after name resolution, just before a connection is made, so it judges the actual address
// and not the name. libcurl sees a refusal as a mere connection failure; peer_blocked keeps the
// real reason for perform.
curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto& hop = *static_cast<HopState*>(user);
  bool blocked = is_metadata_address(&address->addr);
#ifdef PEBBLO_TEST_BUILD
  // Lets the tests stand a loopback address in for the metadata endpoint, which they must
  // never really reach.
  if (const char* extra = std::getenv("PEBBLO_TEST_BLOCKED_PEER"); extra && address->family == AF_INET) {
    in_addr test_address{};
    if (inet_pton(AF_INET, extra, &test_address) == 1 &&
        reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr.s_addr == test_address.s_addr)
      blocked = true;
  }
#endif
  if (blocked) {
    hop.peer_blocked = true;
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

// The handle keeps pointers to hop, error_buffer and, when it is used, trust_storage. All three
// must outlive the returned handle.
result<curl_easy_ptr> make_easy(HopState& hop, std::string& trust_storage, char* error_buffer) {
  curl_easy_ptr easy(curl_easy_init());
  if (!easy) return error{kSendFailed, "无法创建网络连接"};
  CURL* e = easy.get();
  curl_blob roots = root_certificates(trust_storage);
  // Options whose failure would leave the request less safe than promised are checked.
  const bool ok = curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &roots) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, on_open_socket) == CURLE_OK &&
                  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &hop) == CURLE_OK;
  if (!ok) return error{kSendFailed, "无法设置网络连接"};
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kNoTimeout);
  // Dot segments are already resolved the way browsers do; libcurl must not redo it.
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  // Keeps a proxy's answer to CONNECT away from on_header, which would otherwise take its 200 for
  // the final response head.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &hop);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &hop);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  return easy;
}

// Runs after make_easy, so a requested connect limit replaces the year set there. Absent limits
// leave the handle as it is.
void apply_limits(CURL* e, const Limits& limits) {
  if (limits.connect) curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect->count()));
  if (limits.low_speed_time) {
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time->count()));
  }
  // Lets libcurl refuse a declared length up front. A body without a declared length is caught by
  // the count in on_body, which also covers a limit of 0, a value libcurl reads as "no limit".
  if (limits.max_body_bytes)
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*limits.max_body_bytes));
}

}  // namespace

void init_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A peer that closes while we write must give an error, not end the process.
    signal(SIGPIPE, SIG_IGN);
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
}


// Each turn of the loop sends one hop and ends in a redirect, a final status or an error. An HTTP
// error status such as 404 is still a successful result here; the caller has to look at the
// status.
result<std::uint16_t> perform(const Request& request, const ResponseHandler& handler) {
  init_once();
  HopState hop;
  hop.handler = &handler;
  hop.max_body = request.limits.max_body_bytes;
  // Declared before the handle, like hop and error_buffer, so that it is destroyed after it.
  std::string trust_storage;
  char error_buffer[CURL_ERROR_SIZE] = {};
  auto easy = make_easy(hop, trust_storage, error_buffer);
  if (!easy) return easy.error();
  CURL* e = easy->get();
  apply_limits(e, request.limits);

  // The overall limit spans every hop of our own redirect loop.
  using clock = std::chrono::steady_clock;
  const std::optional<clock::time_point> deadline =
      request.limits.total ? std::optional(clock::now() + *request.limits.total) : std::nullopt;

  Hop current{request.method, request.url, request.headers, request.body};
  for (int redirects = 0;; ++redirects) {
    if (deadline) {
      // Each hop gets only what is left: with a total of 30 s and 12 s spent, the next one gets
      // 18000 ms. Nothing left must fail here, since libcurl takes a timeout of 0 as no timeout.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count();
      if (left <= 0) return error{kSendFailed, failure_reason(CURLE_OPERATION_TIMEDOUT, 0, nullptr)};
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    }
    const bool has_body = current.method == "POST";
    auto headers = header_lines(current.headers, has_body);
    if (!headers) return headers.error();
    const std::string target = wire_url(current.url);
    curl_easy_setopt(e, CURLOPT_URL, target.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers->get());
    if (has_body) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(current.body.size()));
      // libcurl does not copy the body, so current must stay unchanged until the transfer has
      // ended; it is replaced only after that.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, current.body.data());
    } else {
      // Also switches the reused handle back from POST when a redirect turned the request into a
      // GET.
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    // Clears what the previous hop recorded. The location needs no reset, because on_header clears
    // it at each status line.
    hop.status = 0;
    hop.is_redirect = hop.head_delivered = hop.stopped = hop.peer_blocked = hop.too_large = false;
    hop.body_bytes = 0;
    error_buffer[0] = '\0';
    const CURLcode code = curl_easy_perform(e);

    if (hop.is_redirect) {
      // The head was enough; a redirect body cut short does not matter.
      if (redirects == kMaxRedirects) return error{kSendFailed, "重定向次数过多"};
      auto next = next_hop(current, hop.status, hop.location, request.check_redirect);
      if (!next) return next.error();
      current = std::move(*next);
      continue;
    }
    if (code == CURLE_OK) return hop.status;
    // The recorded causes come before the general reason: a body over the limit would otherwise
    // read as an aborted write, and a blocked peer as a failed connection.
    if (hop.too_large || code == CURLE_FILESIZE_EXCEEDED) return error{kBodyTooLarge, "响应内容超过大小上限"};
    if (hop.peer_blocked) return error{kSendFailed, "目标地址被安全策略拦截"};
    long os_errno = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &os_errno);
    const std::string reason = failure_reason(code, os_errno, error_buffer);
    // Whether the final head arrived separates send failures from read failures, so a timeout
    // before it is kSendFailed and one after it kBodyTimedOut. A handler that stopped the call
    // ends up as kReadFailed.
    if (!hop.head_delivered) return error{kSendFailed, reason};
    return error{code == CURLE_OPERATION_TIMEDOUT ? kBodyTimedOut : kReadFailed, reason};
  }
}

// On failure the part of the body already received is dropped. Without max_body_bytes nothing
// bounds the memory used.
result<Response> fetch(const Request& request) {
  Response response;
  ResponseHandler handler;
  handler.on_data = [&](std::string_view bytes) {
    response.body.append(bytes);
    return true;
  };
  auto status = perform(request, handler);
  if (!status) return status.error();
  response.status = *status;
  return response;
}

}  // namespace pebblo::http
