#pragma once
// Pieces of the HTTP layer that need no network, shared by its files and its tests.
#include <curl/curl.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http.hpp"

namespace pebblo::http::detail {

struct slist_deleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using curl_slist_ptr = std::unique_ptr<curl_slist, slist_deleter>;

// The header lines handed to libcurl: the caller's, then "Accept: */*" when the caller
// gave none, and blank overrides that keep libcurl from adding Content-Type and Expect.
// Fails on a name or value that HTTP does not allow.
result<curl_slist_ptr> header_lines(const std::vector<Header>& headers, bool has_body);

// One request of a redirect chain.
struct Hop {
  std::string method;
  url::Url url;
  std::vector<Header> headers;
  std::string body;
};

bool is_redirect_status(std::uint16_t status);
// The request that follows a redirect response, or the reason the chain ends in failure.
result<Hop> next_hop(const Hop& current, std::uint16_t status, std::string_view location, const HopCheck& check);

// The URL as libcurl gets it: no user name or password (they would turn into an
// Authorization header) and no fragment.
std::string wire_url(const url::Url& url);

// The cloud instance-metadata endpoints, refused as peers whatever name led to them.
bool is_metadata_address(const sockaddr* address);

// The reason of a libcurl failure, in words fit to follow "网络请求失败：".
std::string failure_reason(CURLcode code, long os_errno, const char* error_buffer);

// The compiled-in roots, plus a test CA from PEBBLO_TEST_EXTRA_CA in test builds.
curl_blob root_certificates(std::string& storage);

}  // namespace pebblo::http::detail
