#pragma once
#include <optional>
#include <string>

namespace lumo {

// The day card's end state: reached once every row has been handled.
struct DayCardEndState {
  static constexpr const char* closing = "That's everything.";
  static constexpr const char* subtitle = "Nothing dropped, nothing lurking.";
  // Only a live count of exactly 0 is done; a negative count is a caller's fault, not done.
  static bool isDone(int liveCount);
  // What a screen reader says for the done block; an empty date adds nothing.
  static std::string accessibilityLabel(const std::string& date);
};

// The count suffix of the day card's title: needs win over reviews.
struct DayCardTitle {
  static std::string tail(int needCount, int reviewCount);
  // The number `tail` shows; nullopt exactly when `tail` is empty.
  static std::optional<int> renderedCount(int needCount, int reviewCount);
  // The title once every row is handled: the count it carried no longer holds.
  static std::string cleared(const std::string& title);
};

// One "I'd forgotten this", with the age of the evidence the operator had forgotten.
struct HeroMomentEvent {
  std::string ts;
  std::string space;
  std::string commitmentID;
  int evidenceAgeDays = 0;
  // From this age on a moment counts as a real rediscovery for the reviews.
  bool isLedgerHeroMoment() const;
  bool operator==(const HeroMomentEvent&) const = default;
};

struct HeroMoment {
  static constexpr int ledgerAgeFloorDays = 2;
  // Whole days from the evidence to now; 0 when either time is absent or unreadable, or
  // when the evidence is later than now.
  static int evidenceAgeDays(const std::optional<std::string>& evidenceAt, const std::string& now);
  static HeroMomentEvent event(const std::string& space, const std::string& commitmentID,
                               const std::optional<std::string>& evidenceAt,
                               const std::string& now);
};

}  // namespace lumo
