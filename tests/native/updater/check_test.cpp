// check_app_update against scripted manifest servers: what is read, what is refused and in
// which words, and where a redirect may lead.
#include <chrono>

#include "http/doubles/test_pki.hpp"
#include "updater/harness.hpp"

namespace pebblo::testing {
namespace {

using namespace std::chrono_literals;

class Check : public UpdaterTest {
 protected:
  // Runs one check against a server of its own. The server is gone when this returns, so its
  // requests are copied out first for the test to read.
  std::shared_ptr<Call> check_with(RawServer::Script script) {
    RawServer server(std::move(script));
    serve_manifests_from(server);
    auto answer = call("check_app_update", json::object());
    m_last_requests = server.requests();
    return answer;
  }
  std::vector<RecordedRequest> m_last_requests;
};

constexpr const char* kObject =
    R"({"appName":"Pebblo","platform":"linux","version":"0.2.0","releaseDate":"2026-12-01","downloadUrl":"https://dl.example/p.exe","sha256":null,"size":"12 MB","required":false,"notes":["a"]})";
// The same values as kObject, told apart by position alone, so both forms must produce the same
// reply.
constexpr const char* kArray = R"(["Pebblo","linux","0.2.0","2026-12-01","https://dl.example/p.exe",null,"12 MB",false,["a"]])";

TEST_F(Check, ReadsTheManifestInBothFormsAndComparesVersions) {
  // The third case leaves out most fields and adds an unknown one: the missing ones are null in
  // the reply and "channel" is dropped. Its version equals the current one, so there is no update.
  const struct {
    std::string body;
    const char* reply;
  } cases[] = {
      {kObject,
       R"({"currentVersion":"0.1.4","latestVersion":"0.2.0","hasUpdate":true,"info":{"appName":"Pebblo","platform":"linux","version":"0.2.0","releaseDate":"2026-12-01","downloadUrl":"https://dl.example/p.exe","sha256":null,"size":"12 MB","required":false,"notes":["a"]}})"},
      {kArray,
       R"({"currentVersion":"0.1.4","latestVersion":"0.2.0","hasUpdate":true,"info":{"appName":"Pebblo","platform":"linux","version":"0.2.0","releaseDate":"2026-12-01","downloadUrl":"https://dl.example/p.exe","sha256":null,"size":"12 MB","required":false,"notes":["a"]}})"},
      {R"({"version":"0.1.4","downloadUrl":"http://[::1]:8/x","channel":"beta","notes":null})",
       R"({"currentVersion":"0.1.4","latestVersion":"0.1.4","hasUpdate":false,"info":{"appName":null,"platform":null,"version":"0.1.4","releaseDate":null,"downloadUrl":"http://[::1]:8/x","sha256":null,"size":null,"required":null,"notes":null}})"},
  };
  for (const auto& c : cases) {
    // The body is read as JSON although the server calls it plain text.
    auto answer = check_with(respond_with(200, c.body, "Content-Type: text/plain\r\n"));
    ASSERT_TRUE(answer->resolved()) << answer->rejection();
    // Comparing the written text pins the order of the fields and the explicit nulls, not only the
    // values.
    EXPECT_EQ(answer->reply().dump(), c.reply);
    ASSERT_EQ(m_last_requests.size(), 1u);
    EXPECT_EQ(m_last_requests[0].target, "/version.json");
  }
}

TEST_F(Check, RefusesManifestsAndAddressesWithTheirTexts) {
  // The default version is older than the running 0.1.4, so the address cases show that a bad
  // download address is refused even when there is no update to offer.
  const auto manifest = [](const std::string& url, const std::string& version = "0.0.1") {
    return R"({"version":")" + version + R"(","downloadUrl":")" + url + R"("})";
  };
  const struct {
    std::string body;
    std::string outcome;  // the rejection, or its beginning when it ends in "…"
  } cases[] = {
      {R"(["Pebblo","linux","0.2.0","d","https://h/x",null,"1",false])", "版本信息解析失败：…"},
      {R"({"version":"0.2.0","version":"0.3.0","downloadUrl":"https://h/x"})", "版本信息解析失败：duplicate field `version`"},
      {R"({"version":"0.2.0","downloadUrl":"https://h/x","size":12})", "版本信息解析失败：invalid type: integer `12`, expected a string"},
      {R"({"version":"0.2.0","downloadUrl":"https://h/x","notes":["a",1]})", "版本信息解析失败：…"},
      {std::string("\xEF\xBB\xBF") + manifest("https://h/x"), "版本信息解析失败：…"},
      {"", "版本信息解析失败：…"},
      {"  \n", "版本信息解析失败：…"},
      {manifest("https://h/x") + "x", "版本信息解析失败：…"},
      {"{\"version\":\"0.2.0\",\"downloadUrl\":\"https://h/\xFF\"}", "版本信息解析失败：…"},
      {manifest("ftp://h/x"), "下载地址仅支持 http/https"},
      {manifest("HTTP://METADATA/x", "0.2.0"), "下载地址被安全策略拦截"},
      {manifest("http://0xA9FEA9FE/x"), "下载地址被安全策略拦截"},
      {manifest("http://metadata./x"), "下载地址被安全策略拦截"},
      {manifest("http://u:p@h/x"), "下载地址不能包含用户名或密码"},
      {manifest("not a url"), "下载地址无效：…"},
  };
  for (const auto& c : cases) {
    auto answer = check_with(respond_with(200, c.body));
    ASSERT_FALSE(answer->resolved()) << c.body;
    // The ellipsis takes three bytes in UTF-8, so cutting three from the size leaves the fixed
    // beginning. The remainder is the parser's own wording and is not pinned.
    if (c.outcome.ends_with("…"))
      EXPECT_TRUE(answer->rejection().starts_with(c.outcome.substr(0, c.outcome.size() - 3))) << answer->rejection();
    else
      EXPECT_EQ(answer->rejection(), c.outcome) << c.body;
  }
}

TEST_F(Check, StatusesLimitsAndUnreachableServers) {
  EXPECT_EQ(check_with(respond_with(304, ""))->rejection(), "检查更新失败：HTTP 304");
  // The body is a valid manifest, so only the status can cause this refusal.
  EXPECT_EQ(check_with(respond_with(500, kObject))->rejection(), "检查更新失败：HTTP 500");
  // One KB over the limit, and all spaces: the size is reported, not the parse failure that a
  // blank body gives.
  EXPECT_EQ(check_with(respond_with(200, std::string(65 * 1024, ' ')))->rejection(), "检查更新失败：版本信息超过 64KB");
  // Without a declared length the cap strikes while the body arrives.
  auto unbounded = check_with([](Connection& c) {
    if (!c.read_request()) return;
    c.write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    // Sends 70 KB in pieces of 1 KB, so the limit is passed midway and no single piece exceeds it.
    for (int i = 0; i < 70; ++i) c.write(std::string(1024, ' '));
  });
  EXPECT_EQ(unbounded->rejection(), "检查更新失败：版本信息超过 64KB");

  // Shortens the limit to one second, while the server below takes about three. Its pauses are
  // only 100 ms, so a limit on silence between bytes would not strike; the time for the whole
  // request has to.
  setenv("PEBBLO_TEST_UPDATE_LIMIT_SECONDS", "1", 1);
  auto trickle = check_with([](Connection& c) {
    if (!c.read_request()) return;
    c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{");
    for (int i = 0; i < 30; ++i) {
      c.pause(100ms);
      c.write(" ");
    }
  });
  EXPECT_EQ(trickle->rejection(), "检查更新失败：请求超时");
  // The environment belongs to the whole process, so the short limit would otherwise hold for
  // later checks too.
  unsetenv("PEBBLO_TEST_UPDATE_LIMIT_SECONDS");

  // Nothing listens on this port, so the connection itself fails before there is any status.
  setenv("PEBBLO_TEST_SERVER_URL", ("http://127.0.0.1:" + std::to_string(closed_port())).c_str(), 1);
  auto closed = call("check_app_update", json::object());
  EXPECT_TRUE(closed->rejection().starts_with("检查更新失败：")) << closed->rejection();
}

TEST_F(Check, RedirectsKeepToTheServerRule) {
  // A link-local address, a plain http address outside this machine, and a metadata host name with
  // a trailing dot. The check fails although the first server was allowed.
  for (const char* target : {"http://169.254.169.254/", "http://192.0.2.1/version.json", "http://metadata./v"}) {
    auto answer = check_with(respond_with(302, "", std::string("Location: ") + target + "\r\n"));
    EXPECT_TRUE(answer->rejection().starts_with("检查更新失败：")) << target << ": " << answer->rejection();
  }
  // A peer that stands for the metadata endpoint is refused when the connection opens.
  RawServer second(respond_with(200, kObject));
  // Makes a loopback address play the forbidden peer, so the refusal can be tested without leaving
  // the machine.
  setenv("PEBBLO_TEST_BLOCKED_PEER", "127.0.0.2", 1);
  RawServer first(respond_with(302, "", "Location: https://127.0.0.2:" + std::to_string(second.port()) + "/v\r\n"));
  serve_manifests_from(first);
  EXPECT_EQ(call("check_app_update", json::object())->rejection(), "检查更新失败：目标地址被安全策略拦截");
  // Shows that the refusal comes before a request is sent, not after reading the answer.
  EXPECT_EQ(second.request_count(), 0u);
  unsetenv("PEBBLO_TEST_BLOCKED_PEER");
  // A redirect within the rule is followed.
  RawServer moved(respond_with(301, "", "Location: http://localhost:" + std::to_string(second.port()) + "/version.json\r\n"));
  // Reuses the second server, whose count is still zero, so the count of one below can come only
  // from this redirect.
  serve_manifests_from(moved);
  auto followed = call("check_app_update", json::object());
  EXPECT_TRUE(followed->resolved()) << followed->rejection();
  EXPECT_EQ(second.request_count(), 1u);
}

TEST_F(Check, HttpsManifestsNeedATrustedCertificate) {
  auto pki = make_test_pki();
  // One server serves both calls, so the added authority is the only difference between them.
  RawServer trusted(respond_with(200, kObject), pki->server.get());
  setenv("PEBBLO_TEST_SERVER_URL", ("https://localhost:" + std::to_string(trusted.port())).c_str(), 1);
  // The test authority is not yet known here, so its certificate must be refused.
  auto untrusted = call("check_app_update", json::object());
  EXPECT_TRUE(untrusted->rejection().starts_with("检查更新失败：")) << untrusted->rejection();
  // Set between two calls in the same process, so the setting has to be read again for the second
  // one.
  setenv("PEBBLO_TEST_EXTRA_CA", pki->ca_file.c_str(), 1);
  auto read = call("check_app_update", json::object());
  EXPECT_TRUE(read->resolved()) << read->rejection();
}

}  // namespace
}  // namespace pebblo::testing
