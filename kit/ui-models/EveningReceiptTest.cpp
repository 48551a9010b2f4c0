/*
 * Covers the evening rule, the hour setting and the captions, with the time zone fixed wherever a
 * local day or hour matters. The rule is tested on its own through the selftest, and then with
 * stored settings, where the steps build on each other: the stamp and the bad hour written early
 * in that test are still in force at its end. The caption tests choose instants whose local date
 * differs from the UTC date, so that a missing conversion shows.
 */
#include "kit/ui-models/EveningReceipt.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kit/base/Defaults.hpp"
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/obligations/BriefItem.hpp"

namespace lumo {
namespace {

using test::ScopedTimeZone;

// `text` has to be a valid ISO time, since the parsed result is dereferenced directly.
TimePoint iso(const char* text) { return *parseIso(text); }

TEST(EveningReceipt, SelftestPasses) {
  int cases = 0;
  runEveningReceiptSelftest([&](const std::string& description, bool passed) {
    ++cases;
    EXPECT_TRUE(passed) << description;
  });
  // Guards the number of checks as well as their results, so one that no longer runs is noticed.
  EXPECT_EQ(cases, 14);
}

TEST(EveningReceipt, EveningHourSettingReadsBadValuesAs18) {
  struct Case {
    std::optional<Json> stored;
    int hour;
  };
  // A whole number stored as 17.0 still counts as an integer, but the text "16" is not converted
  // and `true` is not read as 1.
  const std::vector<Case> cases = {
      {std::nullopt, 18}, {Json(16), 16},   {Json(0), 0},      {Json(23), 23},
      {Json(24), 18},     {Json(-1), 18},   {Json("abc"), 18}, {Json(18.5), 18},
      {Json(17.0), 17},   {Json("16"), 18}, {Json(true), 18},
  };
  for (const auto& c : cases) {
    InMemoryDefaults defaults;
    // The absent case leaves the key unset instead of storing a null.
    if (c.stored) defaults.set(EveningReceipt::eveningHourKey, *c.stored);
    EXPECT_EQ(EveningReceipt::eveningHour(defaults), c.hour)
        << (c.stored ? c.stored->dump() : "absent");
  }
}

TEST(EveningReceipt, OpenModeFollowsLocalTimeAndTheStamp) {
  ScopedTimeZone zone("Europe/Berlin");
  InMemoryDefaults defaults;
  // 16:59 UTC is 17:59 in Berlin; 17:00 UTC is 18:00.
  EXPECT_EQ(EveningReceipt::openMode(iso("2026-12-11T16:59:00Z"), defaults), DayCardMode::plan);
  const auto evening = iso("2026-12-11T17:00:00Z");
  EXPECT_EQ(EveningReceipt::openMode(evening, defaults), DayCardMode::receipt);
  EveningReceipt::stampShown(evening, defaults);
  EXPECT_EQ(defaults.optionalString(EveningReceipt::lastShownDayKey), "2026-12-11");
  // Same instant and same settings as the receipt above; only the stamp has turned the answer into
  // the plan.
  EXPECT_EQ(EveningReceipt::openMode(evening, defaults), DayCardMode::plan);
  // 23:30 UTC is already the 12th in Berlin: a fresh day, before the hour.
  EXPECT_EQ(EveningReceipt::openMode(iso("2026-12-11T23:30:00Z"), defaults), DayCardMode::plan);
  // A bad setting behaves as 18 in the app, never as "always plan".
  defaults.set(EveningReceipt::eveningHourKey, 24);
  // 18:30 in Berlin on the 12th: the hour 24 is read as 18, and the stamp still names the 11th.
  EXPECT_EQ(EveningReceipt::openMode(iso("2026-12-12T17:30:00Z"), defaults), DayCardMode::receipt);
  // The same instant read in another zone: the stamp is compared with that zone's day.
  ScopedTimeZone tokyo("Asia/Tokyo");
  // In Tokyo the stamp of the 11th no longer matches, so the plan comes from the hour alone:
  // minute 120 is before 1080.
  EXPECT_EQ(EveningReceipt::openMode(evening, defaults), DayCardMode::plan);  // 02:00 on the 12th
}

TEST(ProvenanceLabel, SourceAndDate) {
  ScopedTimeZone zone("America/New_York");
  const AppNameLookup running = [](const std::string& id) -> std::optional<std::string> {
    if (id == "org.mozilla.firefox") return "Firefox";
    return std::nullopt;
  };
  struct Case {
    std::string source;
    std::optional<std::string> observedAt;
    std::optional<std::string> label;
  };
  // Firefox is the one id the lookup knows, so the other captures fall back to the id's last
  // component, which is the whole id when it has no dot. For plan.md, 02:00 UTC on the 17th is
  // still the evening of the 16th in New York. An unreadable date is left out and the source
  // stands alone.
  const std::vector<Case> cases = {
      {"capture:org.mozilla.firefox", "2026-07-16T15:00:00Z", "Firefox \u00b7 Jul 16"},
      {"capture:com.apple.Notes", std::nullopt, "Notes"},
      {"capture:libreoffice-calc", std::nullopt, "Libreoffice-calc"},
      {"capture:unknown", "2026-07-16T15:00:00Z", "Jul 16"},
      {"capture:", std::nullopt, std::nullopt},
      {"journal:2026-07-16", std::nullopt, std::nullopt},
      {"rejected", std::nullopt, std::nullopt},
      {"capture", std::nullopt, std::nullopt},
      {"", "2026-07-16T15:00:00.250Z", std::nullopt},
      {"/home/ana/notes/plan.md", "2026-07-17T02:00:00Z", "plan.md \u00b7 Jul 16"},
      {"plan.md", "not a date", "plan.md"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(provenanceLabel(c.source, c.observedAt, running), c.label) << c.source;
}

TEST(AppNameFromBundleID, LookupThenLastComponent) {
  const AppNameLookup none = [](const std::string&) { return std::nullopt; };
  EXPECT_EQ(appNameFromBundleID("", none), std::nullopt);
  EXPECT_EQ(appNameFromBundleID("unknown", none), std::nullopt);
  EXPECT_EQ(appNameFromBundleID("com.apple.notes", none), "Notes");
  // The trailing dot leaves an empty part that is skipped, and the accented first letter is
  // upper-cased as one character.
  EXPECT_EQ(appNameFromBundleID("org.gnome.évince.", none), "Évince");
  EXPECT_EQ(appNameFromBundleID("...", none), std::nullopt);
  const AppNameLookup empty = [](const std::string&) { return std::string(); };
  // A lookup that answers with an empty name is treated like one that knows nothing.
  EXPECT_EQ(appNameFromBundleID("org.kde.okular", empty), "Okular");
}

TEST(CitationCaption, AppAndLocalDate) {
  ScopedTimeZone zone("Asia/Kolkata");
  // Kolkata is 5:30 ahead of UTC, so 20:00 on the 15th is 01:30 on the 16th.
  EXPECT_EQ(captionFrom({"q", "Mail", "2026-07-15T20:00:00Z"}), "Mail \u00b7 Jul 16");
  // A time with fractional seconds gives no date here, which leaves the application's name alone.
  EXPECT_EQ(captionFrom({"q", "Mail", "2026-07-15T20:00:00.5Z"}), "Mail");
  EXPECT_EQ(monthDayTime("2026-07-15T06:35:00Z"), "Jul 15 \u00b7 12:05 PM");
  // 18:30 UTC is exactly local midnight: the date moves on and the hour is written as 12 AM, not
  // 0.
  EXPECT_EQ(monthDayTime("2026-07-15T18:30:00Z"), "Jul 16 \u00b7 12:00 AM");
  EXPECT_EQ(monthDayTime("Jul 15"), std::nullopt);
}

}  // namespace
}  // namespace lumo
