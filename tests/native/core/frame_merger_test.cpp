// Byte frames carried to the pages: merged while an earlier event is on its way, in order,
// each byte once, the stream's last event after its last bytes, and the gate's weight balanced.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.hpp"
#include "platform/frame_merger.hpp"

namespace pebblo::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kWeight = 100;

std::shared_ptr<FrameMerger> frames_of(FakePlatform& platform) {
  return platform.paced_frames(
      "chunk", [](std::string_view bytes) { return json(std::string(bytes)); }, kWeight);
}

// What the pages were sent, in order: the merged bytes of each chunk, or the name of another event.
std::vector<std::string> sent(const FakePlatform& platform) {
  std::vector<std::string> out;
  for (const auto& line : platform.log()) {
    if (line.rfind("emit chunk ", 0) == 0)
      out.push_back(json::parse(line.substr(11)).get<std::string>());
    else if (line.rfind("emit ", 0) == 0)
      out.push_back("<" + line.substr(5, line.find(' ', 5) - 5) + ">");
  }
  return out;
}

TEST(FrameMerger, FramesArrivingWhileAnEventIsOnItsWayGoOutTogetherInOrder) {
  // "+x" pushes the frame x, "run" runs the main thread's posted work, "take" has the pages take
  // in what they were sent (and runs what that posts).
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"a slow source has each frame sent at once",
       {"+ab", "run", "take", "+c", "run", "take", "+d", "run"},
       {"ab", "c", "d"}},
      {"frames behind an event on its way are merged",
       {"+a", "run", "+b", "+c", "run", "+d", "run", "take"},
       {"a", "bcd"}},
      {"frames behind a delivery not yet run join it", {"+a", "+b", "run", "take", "+c", "run"}, {"ab", "c"}},
      {"merging starts over once the pages catch up",
       {"+a", "run", "+b", "+c", "run", "take", "+d", "+e", "run", "take", "take", "+f", "run"},
       {"a", "bc", "de", "f"}},
      {"empty frames send nothing", {"+", "run", "+a", "run", "+", "take", "+", "run"}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.hold_deliveries = true;
    auto frames = frames_of(platform);
    std::string pushed;
    for (const auto& step : c.steps) {
      if (step == "run") {
        platform.drain();
      } else if (step == "take") {
        platform.deliver_held();
        platform.drain();
      } else {
        frames->push(std::string_view(step).substr(1));
        pushed += step.substr(1);
      }
    }
    EXPECT_EQ(sent(platform), c.events);

    platform.deliver_held();
    platform.drain();
    std::string delivered;
    for (const auto& e : sent(platform)) delivered += e;
    EXPECT_EQ(delivered, pushed) << "bytes lost, doubled or out of order";
    EXPECT_EQ(platform.paced_backlog(), 0u) << "the weight entered is not the weight left";
  }
}

TEST(FrameMerger, TheStreamsLastEventComesAfterItsLastBytes) {
  FakePlatform platform;
  platform.hold_deliveries = true;
  auto frames = frames_of(platform);
  frames->push("a");
  platform.drain();
  frames->push("b");  // kept behind "a", which the pages have not taken in yet

  std::thread worker([&] {
    frames->flush();
    platform.emit("end", json(nullptr));
  });
  platform.drain_until([] { return false; }, 50ms);
  EXPECT_EQ(sent(platform), (std::vector<std::string>{"a"})) << "the end overtook the kept bytes";
  platform.hold_deliveries = false;
  platform.deliver_held();
  ASSERT_TRUE(platform.drain_until([&] { return sent(platform).size() == 3; }));
  worker.join();
  EXPECT_EQ(sent(platform), (std::vector<std::string>{"a", "b", "<end>"}));
  EXPECT_EQ(platform.paced_backlog(), 0u);
}

TEST(FrameMerger, PagesThatNeverTakeAnythingInAreGivenUpOnWithoutLosingBytes) {
  FakePlatform platform;
  BacklogGate gate(1024, 50ms);
  std::vector<std::string> events;
  std::vector<std::function<void()>> never_taken;
  std::atomic<int> sends = 0;
  auto frames = std::make_shared<FrameMerger>(
      gate, [&](std::function<void()> work) { platform.post(std::move(work)); },
      [&](std::string bytes, std::function<void()> taken) {
        events.push_back(std::move(bytes));
        never_taken.push_back(std::move(taken));
        ++sends;
      },
      kWeight, 50ms);

  std::thread worker([&] {
    frames->push("a");
    while (sends == 0) std::this_thread::yield();
    frames->push("b");  // behind an event that is never taken in
    frames->push("c");
    frames->flush();
    platform.post([&] { events.push_back("<end>"); });
  });
  ASSERT_TRUE(platform.drain_until([&] { return !events.empty() && events.back() == "<end>"; }));
  worker.join();
  std::string delivered;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) delivered += events[i];
  EXPECT_EQ(delivered, "abc");
}

}  // namespace
}  // namespace pebblo::testing
