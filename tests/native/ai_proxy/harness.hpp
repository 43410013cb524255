#pragma once
// Calls the proxy's commands the way a page does, through the dispatcher, against the
// recording fake platform; collects the events and notes where the reply fell among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.hpp"
#include "http/doubles/raw_server.hpp"
#include "main/app_context.hpp"
#include "main/dispatch.hpp"

namespace pebblo::testing {

struct Event {
  std::string name;
  json payload;
};

struct Call {
  std::optional<result<json>> answer;
  std::size_t events_before_reply = 0;  // how many log lines existed when the reply ran

  bool answered() const { return answer.has_value(); }
  bool resolved() const { return answer && answer->has_value(); }
  std::string rejection() const { return answer && !answer->has_value() ? answer->error().message : "<not rejected>"; }
  json reply() const { return resolved() ? **answer : json("<no reply>"); }
};

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
      unsetenv(name);
  }

  std::shared_ptr<Call> start(const std::string& command, json args) {
    auto call = std::make_shared<Call>();
    Reply reply(m_platform, [this, call](result<json> r) {
      call->events_before_reply = m_platform.log().size();
      call->answer = std::move(r);
    });
    const bool handled = dispatch_command(m_ctx, CommandCall{command, std::move(args), "dialog", std::move(reply)});
    EXPECT_TRUE(handled) << command;
    return call;
  }

  // Starts the call and waits for its answer (bounded by the fake's guard time).
  std::shared_ptr<Call> call(const std::string& command, json args) {
    auto c = start(command, std::move(args));
    EXPECT_TRUE(wait(*c)) << command << " did not answer";
    return c;
  }
  bool wait(const Call& c) {
    return m_platform.drain_until([&] { return c.answered(); });
  }

  // Events in emission order; `request_id` picks one stream's.
  std::vector<Event> events(const std::string& request_id = "") const {
    std::vector<Event> out;
    for (const auto& line : m_platform.log()) {
      if (!line.starts_with("emit ")) continue;
      const auto space = line.find(' ', 5);
      Event e{line.substr(5, space - 5), json::parse(line.substr(space + 1))};
      if (request_id.empty() || e.payload.value("request_id", "") == request_id) out.push_back(std::move(e));
    }
    return out;
  }
  std::size_t log_size() const { return m_platform.log().size(); }

  static json post_args(const std::string& url, json headers = nullptr, json body = json::object()) {
    json payload = json::object();
    payload["url"] = url;
    payload["headers"] = std::move(headers);
    payload["body"] = std::move(body);
    return json{{"payload", std::move(payload)}};
  }
  static json stream_args(const std::string& id, const std::string& url, json headers = nullptr,
                          json body = json::object()) {
    json args = post_args(url, std::move(headers), std::move(body));
    args["requestId"] = id;
    return args;
  }

  FakePlatform m_platform;
  AppContext m_app = build_app_context();
  Context m_ctx{m_platform, m_app};
};

}  // namespace pebblo::testing
