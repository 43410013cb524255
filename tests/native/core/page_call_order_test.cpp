// The calls of one window are made in the order it sent them, whatever each took to be read,
// and a window never waits for another; large messages are read by one worker thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main/page_call_order.hpp"
#include "platform/serial_worker.hpp"

namespace pebblo::testing {
namespace {

TEST(PageCallOrder, AWindowsCallsAreMadeInTheOrderItSentThem) {
  struct Case {
    const char* name;
    std::vector<std::string> sent;   // the windows, in the order their messages arrived
    std::vector<std::size_t> read;   // the order the messages were read in, by arrival
    std::vector<std::string> made;   // the calls made, as window:number
  };
  const Case cases[] = {
      {"read as they came", {"pet", "pet", "pet"}, {0, 1, 2}, {"pet:0", "pet:1", "pet:2"}},
      {"a long one read last holds the window's later ones", {"dialog", "dialog", "dialog"}, {1, 2, 0},
       {"dialog:0", "dialog:1", "dialog:2"}},
      {"another window does not wait", {"dialog", "pet", "dialog"}, {1, 2, 0}, {"pet:0", "dialog:0", "dialog:1"}},
      {"read in between", {"pet", "pet", "pet", "pet"}, {2, 0, 3, 1}, {"pet:0", "pet:1", "pet:2", "pet:3"}},
  };
  for (const auto& c : cases) {
    PageCallOrder order;
    std::vector<PageCallOrder::Ticket> tickets;
    for (const auto& window : c.sent) tickets.push_back(order.take(window));
    std::vector<std::string> made;
    for (std::size_t at : c.read) {
      const auto& ticket = tickets[at];
      order.make(ticket, [&made, ticket] { made.push_back(ticket.window + ":" + std::to_string(ticket.number)); });
    }
    EXPECT_EQ(made, c.made) << c.name;
    EXPECT_EQ(order.waiting_windows(), 0u) << c.name << ": nothing is kept once every call is made";
  }
}

TEST(PageCallOrder, AMessageSentWhileACallRunsWaitsForItAndTheOnesBefore) {
  PageCallOrder order;
  std::vector<std::string> made;
  auto first = order.take("pet");
  auto second = order.take("pet");
  order.make(second, [&] { made.push_back("second"); });
  order.make(first, [&] {
    made.push_back("first begins");
    // A message of the same window read at once while the first call runs, and one of
    // another window, whose line is made meanwhile.
    auto third = order.take("pet");
    order.make(third, [&] { made.push_back("third"); });
    auto other = order.take("speech");
    order.make(other, [&] { made.push_back("speech"); });
    made.push_back("first ends");
  });
  EXPECT_EQ(made, (std::vector<std::string>{"first begins", "speech", "first ends", "second", "third"}));
  EXPECT_EQ(order.waiting_windows(), 0u);
}

TEST(SerialWorker, PiecesRunOneAtATimeOnOneThreadInTheOrderGiven) {
  constexpr int kPieces = 50;
  std::mutex mutex;
  std::condition_variable changed;
  bool is_released = false;
  int finished = 0;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::atomic<int> running = 0, most_running = 0;
  {
    SerialWorker worker;
    for (int i = 0; i < kPieces; ++i) {
      ASSERT_TRUE(worker.push([&, i] {
        const int now = ++running;
        int seen = most_running;
        while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
        }
        std::unique_lock lock(mutex);
        // The first piece holds on until every other one has been given.
        changed.wait(lock, [&] { return is_released; });
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        --running;
        ++finished;
        if (i == 1) throw std::runtime_error("a piece that fails");
        changed.notify_all();
      }));
    }
    std::unique_lock lock(mutex);
    is_released = true;
    changed.notify_all();
    changed.wait(lock, [&] { return finished == kPieces; });
  }
  std::vector<int> expected(kPieces);
  for (int i = 0; i < kPieces; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most_running, 1);
  ASSERT_FALSE(threads.empty());
  EXPECT_NE(threads.front(), std::this_thread::get_id());
  EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), kPieces);
}

}  // namespace
}  // namespace pebblo::testing
