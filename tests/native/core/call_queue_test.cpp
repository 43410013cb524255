// Operations one at a time, in the order they came, however and whenever they finish.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/call_queue.hpp"

namespace pebblo::testing {
namespace {

// Keeps the finish callbacks of started operations, oldest first, so a test decides when each one
// ends. The operations capture this, so the Recorder must outlive them and stay where it is.
struct Recorder {
  CallQueue queue;
  std::vector<std::string> log;
  std::vector<CallQueue::Finished> running;

  // An operation that finishes only when the test says so.
  void push_held(std::string name) {
    queue.push([this, name](CallQueue::Finished finished) {
      log.push_back("start " + name);
      running.push_back(std::move(finished));
    });
  }
  void finish_oldest() {
    // Taken out of the list before it is called: finishing can start the next operation at once,
    // and that one appends to running.
    auto finished = std::move(running.front());
    running.erase(running.begin());
    finished();
  }
};

// An idle queue starts "a" inside push itself. waiting() leaves out the running operation, hence 2
// and not 3.
TEST(CallQueue, StartsEachOperationOnlyAfterThePreviousFinished) {
  Recorder r;
  r.push_held("a");
  r.push_held("b");
  r.push_held("c");
  EXPECT_EQ(r.log, (std::vector<std::string>{"start a"}));
  EXPECT_EQ(r.queue.waiting(), 2u);
  r.finish_oldest();
  EXPECT_EQ(r.log, (std::vector<std::string>{"start a", "start b"}));
  r.finish_oldest();
  r.finish_oldest();
  EXPECT_EQ(r.log, (std::vector<std::string>{"start a", "start b", "start c"}));
  EXPECT_FALSE(r.queue.is_busy());
}

TEST(CallQueue, ASecondFinishDoesNotStartTwoAtOnce) {
  Recorder r;
  r.push_held("a");
  r.push_held("b");
  r.push_held("c");
  // Copied before finish_oldest() moves the original away.
  CallQueue::Finished first = r.running.front();
  r.finish_oldest();
  // By now "b" is running. If this call counted, "c" would start beside it.
  first();  // late and repeated, as a timed-out call's own answer would be
  EXPECT_EQ(r.log, (std::vector<std::string>{"start a", "start b"}));
  EXPECT_TRUE(r.queue.is_busy());
}

TEST(CallQueue, OperationsThatFinishAtOnceRunInOrderWithoutNesting) {
  CallQueue queue;
  std::vector<int> order;
  int depth = 0, deepest = 0;
  for (int i = 0; i < 10000; ++i) {
    queue.push([&, i](CallQueue::Finished finished) {
      // Above 1 would mean that an operation started while an earlier one was still on the stack.
      deepest = std::max(deepest, ++depth);
      order.push_back(i);
      finished();
      --depth;
    });
  }
  // All have run by the time the last push returns, with no event loop involved.
  ASSERT_EQ(order.size(), 10000u);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(order[i], i);
  EXPECT_EQ(deepest, 1);
}

TEST(CallQueue, AThrowingOperationDoesNotHoldUpTheOthers) {
  Recorder r;
  // The exception reaches whoever called push, and the queue must not stay busy after it.
  EXPECT_THROW(r.queue.push([](CallQueue::Finished) { throw std::runtime_error("no memory"); }), std::runtime_error);
  r.push_held("next");
  EXPECT_EQ(r.log, (std::vector<std::string>{"start next"}));
}

}  // namespace
}  // namespace pebblo::testing
