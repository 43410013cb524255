// Task commands: each on a thread of its own, answered through the main thread's queue after
// whatever it emitted, and never able to take the process down.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "core/calls.hpp"
#include "fake_platform.hpp"
#include "main/app_context.hpp"
#include "main/commands/command.hpp"
#include "main/dispatch.hpp"

namespace pebblo::testing {
namespace {

// Puts command bodies through run_task, run_sync and dispatch_command and checks what comes back.
// Each test shares an Answer with its call, lets the body run, then pumps the fake platform's
// queue with drain_until on its own thread until the Answer holds a value. Emitted events travel
// through the same queue, so the recorded log can be compared with the moment the reply was seen.
// The waiting bodies meet the test through two process-wide atomics.
struct TaskFixture : ::testing::Test {
  FakePlatform platform;
  AppContext app = build_app_context();
  // Stays below platform and app: members are initialised in declaration order, and this one is
  // built from both.
  Context ctx{platform, app};
};

result<json> streaming_body(Context& ctx, const Args& args) {
  ctx.platform.emit("ai-stream-chunk", json{{"request_id", "r1"}, {"chunk", 1}});
  ctx.platform.emit("ai-stream-end", json{{"request_id", "r1"}});
  return json("done");
}

TEST_F(TaskFixture, ReplyComesAfterTheEventsItEmittedAndOffTheMainThread) {
  auto answer = std::make_shared<Answer>();
  run_task(ctx, make_call(platform, "ai_http_stream", json::object(), answer), streaming_body);
  std::vector<std::string> seen_at_reply;
  ASSERT_TRUE(platform.drain_until([&] {
    // Copies the log in the same pass that first finds a value, before the drain returns.
    if (answer->value && seen_at_reply.empty()) seen_at_reply = platform.log();
    return answer->value.has_value();
  }));
  EXPECT_EQ(answer->reply(), "done");
  // The reply's sink runs on the main thread, and only once both events were delivered.
  EXPECT_EQ(answer->thread, std::this_thread::get_id());
  // request_id is expected ahead of chunk, so the payload must keep its keys in the order the body
  // wrote them; sorted keys would fail here.
  EXPECT_EQ(seen_at_reply, (std::vector<std::string>{R"(emit ai-stream-chunk {"request_id":"r1","chunk":1})",
                                                     R"(emit ai-stream-end {"request_id":"r1"})"}));
}

result<json> throwing_body(Context&, const Args&) { throw std::runtime_error("socket gone"); }
// An int does not derive from std::exception, so a handler for that type alone would miss it, and
// an exception leaving a thread's function ends the process.
result<json> throwing_anything(Context&, const Args&) { throw 42; }

TEST_F(TaskFixture, AnExceptionBecomesARejection) {
  auto task = std::make_shared<Answer>();
  auto task_other = std::make_shared<Answer>();
  auto sync = std::make_shared<Answer>();
  run_task(ctx, make_call(platform, "check_app_update", json::object(), task), throwing_body);
  run_task(ctx, make_call(platform, "check_app_update", json::object(), task_other), throwing_anything);
  run_sync(ctx, make_call(platform, "open_settings", json::object(), sync), throwing_body);
  // The synchronous answer is not waited for here; it must be present by the time both tasks have
  // replied.
  ASSERT_TRUE(platform.drain_until([&] { return task->value && task_other->value; }));
  EXPECT_EQ(task->text(), "命令 check_app_update 执行失败：socket gone");
  // With no what() to quote, the text stops after the verb, without the colon and detail.
  EXPECT_EQ(task_other->text(), "命令 check_app_update 执行失败");
  EXPECT_EQ(sync->text(), "命令 open_settings 执行失败：socket gone");
}

// A body that only returns once told to: two of them running at once proves one thread each.
std::atomic<int> g_running{0};
std::atomic<bool> g_release{false};
result<json> waiting_body(Context&, const Args&) {
  // Counts itself before waiting. Were the bodies run one after the other, the count would stay at
  // 1 and the test could not move on to g_release.
  ++g_running;
  while (!g_release) std::this_thread::yield();
  // A null result still has to count as an answer, or the drain below would time out.
  return json(nullptr);
}

TEST_F(TaskFixture, TasksRunSideBySide) {
  auto first = std::make_shared<Answer>();
  auto second = std::make_shared<Answer>();
  run_task(ctx, make_call(platform, "ai_http_stream", json::object(), first), waiting_body);
  run_task(ctx, make_call(platform, "download_app_update", json::object(), second), waiting_body);
  while (g_running < 2) std::this_thread::yield();  // both started before either may finish
  g_release = true;
  ASSERT_TRUE(platform.drain_until([&] { return first->value && second->value; }));
  EXPECT_TRUE(first->resolved());
  EXPECT_TRUE(second->resolved());
}

TEST_F(TaskFixture, TheFourNetworkCommandsAnswerFromTheirTask) {
  for (const char* name : {"ai_http_post", "ai_http_stream", "check_app_update", "download_app_update"}) {
    auto answer = std::make_shared<Answer>();
    ASSERT_TRUE(dispatch_command(ctx, make_call(platform, name, json::object(), answer))) << name;
    // Holds even when the task has already finished, because its reply sits in the queue until the
    // drain below.
    EXPECT_FALSE(answer->value) << name << " must not answer inside the dispatcher";
    ASSERT_TRUE(platform.drain_until([&] { return answer->value.has_value(); })) << name;
    EXPECT_TRUE(answer->rejected()) << name;
  }
}

}  // namespace
}  // namespace pebblo::testing
