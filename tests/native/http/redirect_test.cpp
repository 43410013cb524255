// Redirects go through our own loop: method and body rules, credentials across origins,
// the hop check and the limit of ten.
#include <string>

#include "http/support.hpp"

namespace pebblo::testing {
namespace {

class Redirects : public HttpTest {};

// The body "moved" lets a test tell the redirect's own response from the final one.
RawServer::Script redirect_to(int status, std::string location) {
  return respond_with(status, "moved", "Location: " + location + "\r\n");
}

// Sends the same JSON POST through each redirect status. After 301, 302 and 303 the target must
// see a GET with neither body nor Content-Type; after 307 and 308 it must see the POST with both
// intact.
TEST_F(Redirects, KeepOrDropTheBodyAsBrowsersDo) {
  const struct {
    int status;
    const char* method;
    bool keeps_body;
  } cases[] = {{301, "GET", false}, {302, "GET", false}, {303, "GET", false}, {307, "POST", true}, {308, "POST", true}};
  for (const auto& c : cases) {
    // The target is built first because the redirecting server needs its URL, and so its port, in
    // the Location header.
    RawServer target(respond_with(200, "final"));
    RawServer first(redirect_to(c.status, target.url("/next")));
    auto response = http::fetch(post_request(first.url("/start"), {{"Content-Type", "application/json"}}, "{\"a\":1}"));
    ASSERT_TRUE(response) << c.status << ": " << response.error().message;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "final") << "the redirect's own body is not delivered";
    const auto r = target.requests().at(0);
    EXPECT_EQ(r.method, c.method) << c.status;
    EXPECT_EQ(r.target, "/next");
    EXPECT_EQ(r.body, c.keeps_body ? "{\"a\":1}" : "") << c.status;
    EXPECT_EQ(r.header("Content-Type").has_value(), c.keeps_body) << c.status;
  }
}

TEST_F(Redirects, DropCredentialsOnlyWhenTheOriginChanges) {
  RawServer other(respond_with(200, "other"));
  RawServer same(
      [&](Connection& c) {
        while (auto r = c.read_request()) {
          if (r->target == "/start") c.respond(307, "", "Location: /same\r\n");
          else if (r->target == "/same") c.respond(302, "", "Location: " + other.url("/cross") + "\r\n");
        }
      });
  auto response = http::fetch(post_request(same.url("/start"), {{"Authorization", "Bearer k"}, {"Cookie", "s=1"},
                                                               {"X-Keep", "1"}}));
  ASSERT_TRUE(response) << response.error().message;
  const auto same_requests = same.requests();
  // Index 1 is the request for /same, the one made after the same-origin hop.
  ASSERT_EQ(same_requests.size(), 2u);
  EXPECT_EQ(same_requests[1].header("Authorization"), "Bearer k") << "same origin keeps it";
  const auto cross = other.requests().at(0);
  EXPECT_FALSE(cross.header("Authorization"));
  EXPECT_FALSE(cross.header("Cookie"));
  EXPECT_EQ(cross.header("X-Keep"), "1");
}

// The path carries the step number, and each step below the chain length redirects to the next.
// With 10, /0 to /9 redirect and /10 answers "end". With 11, /10 redirects as well, and that
// eleventh redirect must fail the call.
TEST_F(Redirects, FollowTenAndRefuseTheEleventh) {
  for (int chain : {10, 11}) {
    RawServer server([chain](Connection& c) {
      while (auto r = c.read_request()) {
        const int step = std::stoi(r->target.substr(1));
        if (step < chain) c.respond(307, "", "Location: /" + std::to_string(step + 1) + "\r\n");
        else c.respond(200, "end");
      }
    });
    auto response = http::fetch(post_request(server.url("/0")));
    if (chain == 10) {
      ASSERT_TRUE(response) << response.error().message;
      EXPECT_EQ(response->body, "end");
    } else {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().code, http::kSendFailed);
      // These are /0 to /10: the first request plus ten followed redirects. A twelfth request
      // would mean /11 was fetched.
      EXPECT_EQ(server.request_count(), 11u) << "the eleventh redirect is not followed";
    }
  }
}

// Each case must fail with its own message: the callback's text passed on unchanged, a scheme
// other than http or https, and an IPv6 host without its closing bracket. The callback objects
// only to /refused, so the other two refusals do not come from it.
TEST_F(Redirects, EndWhenTheHopCheckOrTheSchemeRefusesTheTarget) {
  RawServer target(respond_with(200, "should not be reached"));
  const struct {
    std::string location;
    std::string reason;
  } cases[] = {
      {target.url("/refused"), "refused by check"},
      {"ftp://127.0.0.1/x", "重定向到了非 http/https 地址"},
      {"http://[::1/", "重定向地址无效：IPv6 地址无效"},
  };
  for (const auto& c : cases) {
    RawServer first(redirect_to(307, c.location));
    auto request = post_request(first.url());
    request.check_redirect = [&](const url::Url& u) -> result<void> {
      if (u.pathname() == "/refused") return error{0, "refused by check"};
      return {};
    };
    auto response = http::fetch(request);
    ASSERT_FALSE(response) << c.location;
    EXPECT_EQ(response.error().code, http::kSendFailed);
    EXPECT_EQ(response.error().message, c.reason);
  }
  EXPECT_EQ(target.request_count(), 0u);
}

// A redirect status alone is not an error; without a target the caller gets the 302 and its body.
TEST_F(Redirects, WithoutLocationTheResponseIsFinal) {
  RawServer server(respond_with(302, "no location"));
  auto response = http::fetch(post_request(server.url()));
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(response->body, "no location");
}

}  // namespace
}  // namespace pebblo::testing
