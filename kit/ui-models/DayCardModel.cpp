/*
 * Turns the day card's counts, titles and evidence times into what it shows: the count suffix and
 * its removal, the finished-state label and the evidence's age in days. tail and renderedCount
 * test the same conditions in the same order, and cleared searches for the dash that tail writes,
 * so the three must change together. No state is kept; the current time comes in as text.
 */
#include "kit/ui-models/DayCardModel.hpp"

#include <chrono>

#include "kit/base/Time.hpp"

namespace lumo {

bool DayCardEndState::isDone(int liveCount) { return liveCount == 0; }

std::string DayCardEndState::accessibilityLabel(const std::string& date) {
  if (date.empty()) return std::string(closing) + " " + subtitle;
  return std::string(closing) + " " + date + ". " + subtitle;
}

std::string DayCardTitle::tail(int needCount, int reviewCount) {
  if (needCount >= 1)
    return " \u2014 " + std::to_string(needCount) + (needCount == 1 ? " needs you" : " need you");
  if (reviewCount >= 1) return " \u2014 " + std::to_string(reviewCount) + " to review";
  return "";
}

std::string DayCardTitle::cleared(const std::string& title) {
  // Searches from the end, so an earlier dash survives: "A — B — 3 need you" becomes "A — B".
  const auto at = title.rfind(" \u2014 ");
  return at == std::string::npos ? title : title.substr(0, at);
}

std::optional<int> DayCardTitle::renderedCount(int needCount, int reviewCount) {
  if (needCount >= 1) return needCount;
  if (reviewCount >= 1) return reviewCount;
  return std::nullopt;
}

bool HeroMomentEvent::isLedgerHeroMoment() const {
  return evidenceAgeDays >= HeroMoment::ledgerAgeFloorDays;
}

int HeroMoment::evidenceAgeDays(const std::optional<std::string>& evidenceAt,
                                const std::string& now) {
  if (!evidenceAt) return 0;
  const auto at = parseIso(*evidenceAt);
  const auto current = parseIso(now);
  if (!at || !current) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*current - *at).count();
  // Integer division drops the part day: 47 hours is 169200 seconds, which gives 1.
  const auto days = seconds / 86400;
  return days < 0 ? 0 : static_cast<int>(days);
}

HeroMomentEvent HeroMoment::event(const std::string& space, const std::string& commitmentID,
                                  const std::optional<std::string>& evidenceAt,
                                  const std::string& now) {
  return {now, space, commitmentID, evidenceAgeDays(evidenceAt, now)};
}

}  // namespace lumo
