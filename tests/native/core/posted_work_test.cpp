// Work posted to the main thread: run in order, a bounded slice per turn of the loop, and
// producers held back while the pages have too much of theirs still to take in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fake_platform.hpp"
#include "platform/backlog_gate.hpp"

namespace pebblo::testing {
namespace {

using namespace std::chrono_literals;

TEST(PostedWork, OneTurnRunsASliceAndTheNextTurnsGoOnInOrder) {
  FakePlatform platform;
  std::vector<int> ran;
  for (int i = 0; i < 40; ++i)
    platform.post([&ran, i] {
      ran.push_back(i);
      std::this_thread::sleep_for(1ms);
    });
  EXPECT_TRUE(platform.turn()) << "40 ms of work in one turn";
  EXPECT_GE(ran.size(), 1u);
  EXPECT_LT(ran.size(), 40u);
  while (platform.turn()) {
  }
  ASSERT_EQ(ran.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_FALSE(platform.turn()) << "nothing left";
}

TEST(PostedWork, TheGateHoldsProducersAtItsLimitButLetsOneLargePieceThrough) {
  BacklogGate gate(100);
  gate.enter(250);  // larger than the limit, and nothing outstanding: it goes
  EXPECT_EQ(gate.outstanding(), 250u);

  std::atomic<bool> entered = false;
  std::thread producer([&] {
    gate.enter(60);
    entered = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(entered) << "went past a full gate";
  gate.leave(250);
  producer.join();
  EXPECT_TRUE(entered);

  gate.enter(40);  // 60 + 40 fits exactly
  EXPECT_EQ(gate.outstanding(), 100u);
  gate.leave(100);
  EXPECT_EQ(gate.outstanding(), 0u);
}

TEST(PostedWork, AGateWhoseConsumerIsGoneWritesItsBacklogOffAfterTheStall) {
  BacklogGate gate(100, 100ms);
  gate.enter(100);
  const auto started = std::chrono::steady_clock::now();
  gate.enter(10);  // nothing is ever taken in
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(gate.outstanding(), 10u) << "the old backlog is written off, the new piece counts";

  // A consumer that is slow but still taking pieces in keeps the producer waiting.
  gate.enter(90);
  std::atomic<bool> entered = false;
  std::thread producer([&] {
    gate.enter(50);
    entered = true;
  });
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(60ms);
    gate.leave(1);
  }
  EXPECT_FALSE(entered) << "240 ms of a slow consumer is no stall";
  gate.leave(100);
  producer.join();
}

}  // namespace
}  // namespace pebblo::testing
