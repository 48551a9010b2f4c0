/*
 * Feeds FrontMemory scripted reads, some held back by a gate the test opens later, and checks
 * which answer ends up as the front. A test scripts its answers, calls follow, then turns the Qt
 * event loop until nothing is pending, since answers arrive as queued events on this thread. Reads
 * run on the accessibility worker while the test thread scripts more, so the two share the script
 * under a mutex.
 */
#include "app/drafting/FrontMemory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

constexpr int kWait = 20000;

InsertTarget fieldOf(std::int32_t pid, std::uint32_t window) {
  InsertTarget t;
  t.appBundleID = "org.example.app" + std::to_string(pid);
  t.pid = pid;
  t.window = std::to_string(window);
  return t;
}

// Answers the reads in turn, each once its gate opens: the application on the bus answers
// as slowly as the test says.
struct ScriptedBus {
  struct Answer {
    std::shared_future<void> gate;
    std::optional<InsertTarget> target;
  };
  std::mutex mutex;
  std::deque<Answer> answers;
  std::atomic<int> reads = 0;
  void answer(std::optional<InsertTarget> target, std::shared_future<void> gate = {}) {
    std::lock_guard lock(mutex);
    answers.push_back({std::move(gate), std::move(target)});
  }
  // The reader keeps a bare pointer to the bus, so the bus is declared before the FrontMemory,
  // whose destructor ends the jobs first.
  FrontMemory::Read reader() {
    return [this]() -> std::optional<InsertTarget> {
      Answer next;
      {
        std::lock_guard lock(mutex);
        ++reads;
        if (answers.empty()) return std::nullopt;
        next = answers.front();
        answers.pop_front();
      }
      // Waited on outside the lock, so answer() never blocks behind a held read. A default-made
      // future has no state to wait on, hence the valid() check.
      if (next.gate.valid()) next.gate.wait();
      return next.target;
    };
  }
};

// Dropped and skipped reads settle too: take() counts each down before it compares generations.
bool settled(const FrontMemory& memory) {
  return QTest::qWaitFor([&] { return memory.pending() == 0; }, kWait);
}

TEST(FrontMemory, ASlowReadLeavesTheMainThreadFreeAndTheNewestSwitchWins) {
  test::qtApp();
  ScriptedBus bus;
  std::promise<void> slow;
  bus.answer(fieldOf(1111, 1), slow.get_future().share());
  bus.answer(fieldOf(3333, 3));
  FrontMemory memory(bus.reader());

  memory.follow(1);  // returns while the application is still answering
  EXPECT_EQ(memory.pending(), 1);
  // Also gives read 1 time to start: still queued at follow(2), it would be skipped and the count
  // of reads below would be 1.
  QTest::qWait(200);  // the main thread turns meanwhile
  EXPECT_FALSE(memory.front()) << "nothing is known before the field is read";
  memory.follow(2);
  // Window 2's read is skipped without taking an answer, so the second scripted one goes to window
  // 3.
  memory.follow(3);
  slow.set_value();
  ASSERT_TRUE(settled(memory));
  ASSERT_TRUE(memory.front());
  EXPECT_EQ(memory.front()->second, 3u) << "the answer for an earlier window came last";
  EXPECT_EQ(memory.front()->first.pid, 3333);
  EXPECT_EQ(bus.reads, 2) << "window 2's read, queued behind a newer switch, still ran";

  // Another switch: the window before it no longer counts while the new one is read.
  std::promise<void> fourth;
  bus.answer(fieldOf(4444, 4), fourth.get_future().share());
  memory.follow(4);
  EXPECT_FALSE(memory.front()) << "window 3 is not in front any more";
  fourth.set_value();
  ASSERT_TRUE(settled(memory));
  ASSERT_TRUE(memory.front());
  EXPECT_EQ(memory.front()->second, 4u);
}

TEST(FrontMemory, AnAnswerThatComesAfterTheFrontWentUnknownIsDropped) {
  test::qtApp();
  ScriptedBus bus;
  bus.answer(fieldOf(1111, 1));
  FrontMemory memory(bus.reader());
  memory.follow(1);
  ASSERT_TRUE(settled(memory));
  ASSERT_TRUE(memory.front());

  std::promise<void> slow;
  bus.answer(fieldOf(2222, 2), slow.get_future().share());
  memory.follow(2);
  // Moves the generation from 2 to 3, so the answer carrying 2 no longer matches when it lands.
  memory.forget();  // an X client took the keyboard while window 2's field was read
  slow.set_value();
  ASSERT_TRUE(settled(memory));
  EXPECT_FALSE(memory.front()) << "window 2 was kept after the front went unknown";
}

TEST(FrontMemory, OnlyAnotherApplicationsFieldInTheNamedWindowIsKept) {
  test::qtApp();
  struct Case {
    const char* what;
    std::optional<InsertTarget> answer;
    bool kept;
  };
  InsertTarget noPid = fieldOf(1111, 7);
  noPid.pid.reset();
  // Without a window id there is nothing to compare, so the answer is kept under the switch's own
  // number, 7.
  InsertTarget noWindow = fieldOf(1111, 7);
  noWindow.window.reset();
  const std::vector<Case> cases = {
      {"the named window's field", fieldOf(1111, 7), true},
      {"a window the desktop gives no id", noWindow, true},
      {"no front when read", std::nullopt, false},
      {"a front of no process", noPid, false},
      {"our own window", fieldOf(static_cast<std::int32_t>(::getpid()), 7), false},
      {"a newer front than the one named", fieldOf(1111, 8), false},
  };
  for (const auto& c : cases) {
    ScriptedBus bus;
    bus.answer(c.answer);
    FrontMemory memory(bus.reader());
    memory.follow(7);
    ASSERT_TRUE(settled(memory)) << c.what;
    EXPECT_EQ(memory.front().has_value(), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace lumo
