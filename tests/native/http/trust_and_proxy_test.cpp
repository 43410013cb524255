// Whom the layer trusts and through what it connects: the compiled-in roots only, the
// proxy of the environment, and never the instance-metadata endpoint.
#include <cstdlib>
#include <string>

#include "http/doubles/test_pki.hpp"
#include <arpa/inet.h>

#include "http/support.hpp"
#include "platform/http/detail.hpp"

namespace pebblo::testing {
namespace {

class Trust : public HttpTest {
 protected:
  // The base runs first to clear the environment. Each test gets its own PKI, which as a fixture
  // member outlives the servers declared in the test body; they only borrow its contexts.
  void SetUp() override {
    HttpTest::SetUp();
    m_pki = make_test_pki();
  }
  std::unique_ptr<TestPki> m_pki;
};

// The certificate is valid for localhost, so the unknown issuer is the only thing left to object
// to. All three variables point at the CA that would make it acceptable, and verification must
// still fail.
TEST_F(Trust, TheSystemsCaVariablesDoNotChangeWhomWeTrust) {
  RawServer server(respond_with(200, "secret page"), m_pki->server.get());
  setenv("SSL_CERT_FILE", m_pki->ca_file.c_str(), 1);
  setenv("CURL_CA_BUNDLE", m_pki->ca_file.c_str(), 1);
  setenv("SSL_CERT_DIR", m_pki->dir.c_str(), 1);
  auto response = http::fetch(post_request("https://localhost:" + std::to_string(server.port()) + "/"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().code, http::kSendFailed);
  EXPECT_TRUE(response.error().message.starts_with("服务器证书验证失败")) << response.error().message;
  EXPECT_EQ(server.request_count(), 0u);
}

// Both servers present leaves from the same CA, but the second leaf names only other.test. Once
// the CA is accepted, only the host name check can refuse it.
TEST_F(Trust, TheTestCaIsTrustedOnlyInTestBuildsAndOnlyForTheRightName) {
  RawServer server(respond_with(200, "hello"), m_pki->server.get());
  RawServer wrong_name(respond_with(200, "hello"), m_pki->wrong_name_server.get());
  setenv("PEBBLO_TEST_EXTRA_CA", m_pki->ca_file.c_str(), 1);

  auto response = http::fetch(post_request("https://localhost:" + std::to_string(server.port()) + "/"));
#ifdef PEBBLO_TEST_BUILD
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "hello");
#else
  EXPECT_FALSE(response) << "the product never reads PEBBLO_TEST_EXTRA_CA";
#endif
  // Expected in both builds, so this part stands outside the conditional block.
  auto refused = http::fetch(post_request("https://localhost:" + std::to_string(wrong_name.port()) + "/"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, http::kSendFailed);
  EXPECT_EQ(wrong_name.request_count(), 0u);
}

class Proxy : public HttpTest {};

// The host upstream.test need not resolve, because the client connects to the proxy instead. The
// proxy must get the absolute URL as the request target, while Host still names the upstream.
TEST_F(Proxy, TheEnvironmentsProxyCarriesTheRequest) {
  RawServer proxy(respond_with(200, "via proxy"));
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  auto response = http::fetch(post_request("http://upstream.test/v1/chat?q=1", {}, "{}"));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->body, "via proxy");
  const auto r = proxy.requests().at(0);
  EXPECT_EQ(r.target, "http://upstream.test/v1/chat?q=1");
  EXPECT_EQ(r.header("Host"), "upstream.test");
  EXPECT_EQ(r.body, "{}");
}

class Peers : public HttpTest {};

// The neighbours ending in .253 and ::255 show that single addresses are matched, not a range
// around them. The ::ffff: form is the IPv4 address wrapped in IPv6, which must not slip past as a
// different family.
TEST_F(Peers, MetadataAddressesAreRecognisedInBothFamilies) {
  const struct {
    const char* address;
    bool metadata;
  } cases[] = {{"169.254.169.254", true}, {"::ffff:169.254.169.254", true}, {"fd00:ec2::254", true},
               {"169.254.169.253", false}, {"127.0.0.1", false},            {"::1", false},
               {"fd00:ec2::255", false},   {"10.0.0.1", false}};
  for (const auto& c : cases) {
    // One zeroed buffer serves both families. The text is tried as IPv4 first, then as IPv6, and
    // sets the family that the function under test has to read.
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, c.address, &v4->sin_addr) == 1)
      v4->sin_family = AF_INET;
    else if (inet_pton(AF_INET6, c.address, &v6->sin6_addr) == 1)
      v6->sin6_family = AF_INET6;
    EXPECT_EQ(http::detail::is_metadata_address(reinterpret_cast<sockaddr*>(&storage)), c.metadata) << c.address;
  }
}

#ifdef PEBBLO_TEST_BUILD
// The real endpoint must never be reached from a test, so a loopback address stands in.
TEST_F(Peers, ABlockedPeerIsRefusedAtConnectTimeAsASendFailure) {
  RawServer server(respond_with(200, "metadata"));
  setenv("PEBBLO_TEST_BLOCKED_PEER", "127.0.0.1", 1);
  auto response = http::fetch(post_request("http://localhost:" + std::to_string(server.port()) + "/latest/"));
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().code, http::kSendFailed);
  EXPECT_EQ(response.error().message, "目标地址被安全策略拦截");
  EXPECT_EQ(server.request_count(), 0u);
}
#endif

}  // namespace
}  // namespace pebblo::testing
