/*
 * Gives the HTTP tests a common fixture that clears the environment and a helper that builds a
 * POST request from a URL string.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "http/doubles/raw_server.hpp"
#include "platform/http/http.hpp"

namespace pebblo::testing {

// Every test starts without proxy or CA variables, whatever the shell that ran it had.
class HttpTest : public ::testing::Test {
 protected:
  // Also clears what an earlier test in the same process set, as nothing is restored afterwards. A
  // fixture that overrides this must call it before setting variables.
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY", "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE",
                             "PEBBLO_TEST_EXTRA_CA", "PEBBLO_TEST_BLOCKED_PEER"})
      unsetenv(name);
  }
};

// The default body is two bytes of JSON, so even a bare call sends content.
inline http::Request post_request(const std::string& address, std::vector<http::Header> headers = {},
                                  std::string body = "{}") {
  auto parsed = url::parse(address);
  EXPECT_TRUE(parsed) << address;
  http::Request request;
  request.method = "POST";
  request.url = *parsed;
  request.headers = std::move(headers);
  request.body = std::move(body);
  return request;
}

}  // namespace pebblo::testing
