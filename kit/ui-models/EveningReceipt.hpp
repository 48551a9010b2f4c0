#pragma once
#include <functional>
#include <optional>
#include <string>

#include "kit/base/Time.hpp"
#include "kit/ui-models/SelfCheck.hpp"

namespace lumo {

class Defaults;

// The two faces of the day card. Where an optional mode is passed, none means the rule
// decides.
enum class DayCardMode { plan, receipt };

// After the evening hour the first summon of the day shows what moved today.
struct EveningReceipt {
  static constexpr const char* headline = "What moved today";
  static constexpr const char* emptyLine = "Nothing moved today \u2014 tomorrow's plan is ready.";
  static constexpr const char* toPlanLabel = "back to the plan \u21a9";
  static constexpr const char* toReceiptLabel = "what moved today \u21a9";

  static constexpr const char* eveningHourKey = "lumo.eveningHour";
  static constexpr const char* lastShownDayKey = "lumo.receipt.lastShownDay";
  static constexpr int defaultEveningHour = 18;

  // An evening hour outside 0-23 always gives the plan.
  static DayCardMode openMode(int nowMinutesSinceMidnight, int eveningHour,
                              bool alreadyShownReceiptToday);
  static bool alreadyShown(const std::optional<std::string>& persistedDay,
                           const std::string& today);

  // The setting as the app reads it: only an integer from 0 to 23 counts, anything else
  // (absent, text, a fraction, 24, -1) is 18.
  static int eveningHour(const Defaults& defaults);
  static int minutesSinceMidnight(TimePoint now);
  // The app's decision for a summon that forces no mode: the stored stamp against today's
  // local day key.
  static DayCardMode openMode(TimePoint now, const Defaults& defaults);
  // Only the evening rule stamps the day.
  static void stampShown(TimePoint now, Defaults& defaults);
};

// Finds the name of a running or installed application for an id; none when it knows none.
using AppNameLookup = std::function<std::optional<std::string>(const std::string& bundleID)>;

// An application's name for an id: the lookup's answer, else the last non-empty "."
// component with its first character upper-cased. Empty and "unknown" name nothing.
std::optional<std::string> appNameFromBundleID(const std::string& bundleID,
                                               const AppNameLookup& lookup);

// The caption under a commitment: where it came from (an application or a file name) and
// its short "MMM d" date, joined by " · "; none when neither is known.
std::optional<std::string> provenanceLabel(const std::string& sourceFile,
                                           const std::optional<std::string>& observedAt,
                                           const AppNameLookup& lookup);

void runEveningReceiptSelftest(const SelfCheck& check);

}  // namespace lumo
