#include "kit/perception/Heartbeat.hpp"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <gtest/gtest.h>

namespace lumo {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

std::string local(TimePoint t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

TEST(Heartbeat, NextMorningIsAlwaysStrictlyLater) {
  // A POSIX rule rather than a zone name, so no time-zone database is needed.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    std::string reference;  // UTC
    std::string next;       // local
  };
  const std::vector<Case> cases = {
      {"2026-07-01T05:00:00Z", "2026-07-01 08:30:00"},  // 07:00 local
      {"2026-07-01T06:29:59Z", "2026-07-01 08:30:00"},  // 08:29:59
      {"2026-07-01T06:30:00Z", "2026-07-02 08:30:00"},  // exactly 08:30
      {"2026-07-01T21:00:00Z", "2026-07-02 08:30:00"},  // 23:00
      {"2026-03-28T21:00:00Z", "2026-03-29 08:30:00"},  // the evening before summer time
      {"2026-10-24T21:00:00Z", "2026-10-25 08:30:00"},  // and before winter time
  };
  for (const auto& c : cases) {
    const auto reference = parseIso(c.reference);
    ASSERT_TRUE(reference) << c.reference;
    EXPECT_EQ(local(Heartbeat::nextMorning(*reference, 8, 30)), c.next) << c.reference;
  }
  // Across the spring change the next morning is 9h30 away (22:00 CET to 08:30 CEST).
  const auto evening = *parseIso("2026-03-28T21:00:00Z");
  EXPECT_EQ(Heartbeat::nextMorning(evening, 8, 30) - evening,
            std::chrono::hours(9) + std::chrono::minutes(30));
}

}  // namespace
}  // namespace lumo
