#include "kit/model/Sleeper.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace lumo {
namespace {

TEST(ThreadSleeper, AStopRequestEndsAWaitAtOnce) {
  // not soaked: a timing check, nothing kept.
  std::stop_source stop;
  ThreadSleeper sleeper(stop.get_token());
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.request_stop();
  });
  // An hour-long wait: the test only finishes because the stop ends it.
  EXPECT_THROW(sleeper.sleep(std::chrono::hours(1)), CancelledError);
  stopper.join();
  EXPECT_THROW(sleeper.sleep(std::chrono::seconds(0)), CancelledError) << "already stopped";
}

TEST(ThreadSleeper, WaitsOutShortDelays) {
  ThreadSleeper sleeper;
  EXPECT_NO_THROW(sleeper.sleep(std::chrono::milliseconds(5)));
  EXPECT_NO_THROW(sleeper.sleep(std::chrono::duration<double>(-1)));
}

}  // namespace
}  // namespace lumo
