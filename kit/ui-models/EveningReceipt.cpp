/*
 * Decides whether a summoned day card opens on the plan or on the receipt, and builds the caption
 * naming a commitment's source and date. The `openMode` that takes a time reads the hour setting
 * and the last shown day from `Defaults`, then hands plain values to the other `openMode`, which
 * holds the rule. Neither of them writes anything: until `stampShown` records the day, each
 * further summon that evening gives the receipt again.
 */
#include "kit/ui-models/EveningReceipt.hpp"

#include <ctime>
#include <filesystem>

#include "kit/base/Defaults.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

// With hour 18 the receipt starts at minute 1080, so 17:59, minute 1079, still gives the plan. The
// range check matters because an hour of -1 would put the limit at -60, and any time of day would
// count as evening.
DayCardMode EveningReceipt::openMode(int nowMinutesSinceMidnight, int eveningHour,
                                     bool alreadyShownReceiptToday) {
  const bool inRange = eveningHour >= 0 && eveningHour <= 23;
  if (inRange && nowMinutesSinceMidnight >= eveningHour * 60 && !alreadyShownReceiptToday)
    return DayCardMode::receipt;
  return DayCardMode::plan;
}

// Nothing has to clear the stamp at midnight: the next day has another key, so the old one simply
// stops matching.
bool EveningReceipt::alreadyShown(const std::optional<std::string>& persistedDay,
                                  const std::string& today) {
  return persistedDay && *persistedDay == today;
}

int EveningReceipt::eveningHour(const Defaults& defaults) {
  const auto hour = defaults.integer(eveningHourKey, defaultEveningHour);
  // The range is checked before the cast, so a huge stored number cannot be narrowed into a valid
  // hour. A bad setting becomes 18 here, whereas the rule itself answers a bad hour with the plan.
  return hour >= 0 && hour <= 23 ? static_cast<int>(hour) : defaultEveningHour;
}

int EveningReceipt::minutesSinceMidnight(TimePoint now) {
  // Wall-clock minutes rather than elapsed time, so 18:00 is minute 1080 even on a day when the
  // clocks change.
  return localHour(now) * 60 + localMinute(now);
}

DayCardMode EveningReceipt::openMode(TimePoint now, const Defaults& defaults) {
  // Day key and minutes come from the same `now`, so they cannot fall on different sides of
  // midnight.
  const bool shown = alreadyShown(defaults.optionalString(lastShownDayKey), localDayKey(now));
  return openMode(minutesSinceMidnight(now), eveningHour(defaults), shown);
}

void EveningReceipt::stampShown(TimePoint now, Defaults& defaults) {
  defaults.set(lastShownDayKey, localDayKey(now));
}

std::optional<std::string> appNameFromBundleID(const std::string& bundleID,
                                               const AppNameLookup& lookup) {
  if (bundleID.empty() || bundleID == "unknown") return std::nullopt;
  if (lookup) {
    // An empty name counts as no answer and falls through to the id itself.
    if (auto name = lookup(bundleID); name && !name->empty()) return name;
  }
  const auto parts = text::split(bundleID, ".", /*omitEmpty=*/true);
  if (parts.empty()) return std::nullopt;
  // Works on characters rather than bytes, so a first letter such as é is upper-cased whole. Empty
  // parts were dropped by the split, so there is a first character to change.
  auto chars = text::characters(parts.back());
  chars.front() = text::toUpper(chars.front());
  return text::join(chars, "");
}

// Source and date are found independently, so a caption may hold either one alone.
std::optional<std::string> provenanceLabel(const std::string& sourceFile,
                                           const std::optional<std::string>& observedAt,
                                           const AppNameLookup& lookup) {
  std::optional<std::string> source;
  if (text::startsWith(sourceFile, "capture:")) {
    // 8 is the length of "capture:"; what follows is the application id. With nothing after the
    // colon the id is empty and gives no source.
    source = appNameFromBundleID(sourceFile.substr(8), lookup);
  } else if (!text::startsWith(sourceFile, "journal:") && !sourceFile.empty() &&
             sourceFile != "rejected" && sourceFile != "capture") {
    auto name = std::filesystem::path(sourceFile).filename().string();
    // A path that ends in a slash has an empty file name, so "notes/" is captioned by its folder,
    // "notes".
    if (name.empty()) name = std::filesystem::path(sourceFile).parent_path().filename().string();
    if (!name.empty()) source = name;
  }
  const auto date = observedAt ? shortMonthDay(*observedAt) : std::nullopt;
  if (source && date) return *source + " \u00b7 " + *date;
  return source ? source : date;
}

// Passes each result to `check` and goes on to the next whatever the outcome. The unit test
// expects exactly 14 calls, so its count has to change along with the checks here.
void runEveningReceiptSelftest(const SelfCheck& check) {
  using M = DayCardMode;
  const auto mode = [](int minutes, int hour, bool shown) {
    return EveningReceipt::openMode(minutes, hour, shown);
  };
  check("evening: before the evening hour, a summon opens on the PLAN",
        mode(17 * 60 + 59, 18, false) == M::plan);
  check("evening: exactly at the evening hour, the FIRST summon flips to the RECEIPT",
        mode(18 * 60, 18, false) == M::receipt);
  check("evening: well after the hour, the first summon still flips to the receipt",
        mode(22 * 60 + 30, 18, false) == M::receipt);
  check("evening: after today's receipt was already revealed, later summons are PLAN-first again",
        mode(21 * 60, 18, true) == M::plan);
  check("evening: at midnight (0 min) the card is plan-first (a fresh day, hour not reached)",
        mode(0, 18, false) == M::plan);
  check("evening: a configured earlier hour (16:00) flips earlier",
        mode(16 * 60 + 5, 16, false) == M::receipt && mode(16 * 60 + 5, 18, false) == M::plan);
  check("evening: an out-of-range evening hour degrades to plan-first (fail-safe)",
        mode(23 * 60, 24, false) == M::plan && mode(23 * 60, -1, false) == M::plan);
  check("evening: a never-shown (nil) stamp is honestly 'not yet revealed today'",
        !EveningReceipt::alreadyShown(std::nullopt, "2026-07-17"));
  check("evening: a stamp matching today means today's receipt was already revealed",
        EveningReceipt::alreadyShown("2026-07-17", "2026-07-17"));
  check("evening: yesterday's stamp resets at the day rollover (today != stamp ⇒ not shown)",
        !EveningReceipt::alreadyShown("2026-07-16", "2026-07-17"));
  // Yesterday's stamp counts as not shown, and 19:00 is minute 1140, past 1080, so both conditions
  // for the receipt hold.
  check("evening: after a reveal yesterday, tonight's first summon flips again (fresh day)",
        mode(19 * 60, 18, EveningReceipt::alreadyShown("2026-07-16", "2026-07-17")) == M::receipt);
  const std::string empty = EveningReceipt::emptyLine;
  check(
      "evening: the honest-empty line says nothing moved, points at tomorrow's plan (no fake "
      "win)",
      empty.find("Nothing moved today") != std::string::npos &&
          empty.find("tomorrow") != std::string::npos);
  const std::string head = text::toLower(EveningReceipt::headline);
  check("evening: the receipt headline is 'what moved', not 'what's next'",
        head.find("what moved") != std::string::npos &&
            head.find("what's next") == std::string::npos);
  const std::string toPlan = EveningReceipt::toPlanLabel;
  const std::string toReceipt = EveningReceipt::toReceiptLabel;
  check("evening: the two toggle affordances are distinct and each carry the ↩ key hint",
        toPlan != toReceipt && text::endsWith(toPlan, "\u21a9") &&
            text::endsWith(toReceipt, "\u21a9"));
}

}  // namespace lumo
