/*
 * Pins down the exact wording and row order of the introductory cards. Small builders make
 * observations that differ only in space and app name, since the replay looks at nothing else.
 * Tables then cover rows and titles separately, a large input checks the grouping across many
 * spaces, and the preview and sample cards are compared with their literal texts. The last test
 * changes the process time zone and puts it back itself, as there is no fixture here.
 */
#include "kit/shell/OnboardingReplay.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace lumo {
namespace {

using Row = OnboardingReplay::Row;

// A space of nullopt and a space of "" are different inputs here, and the tests use both. The time
// and app id are constants that do not affect the rows.
Observation seen(std::optional<std::string> space, std::string appName) {
  Observation o;
  o.at = o.until = "2026-12-12T09:00:00Z";
  o.space = std::move(space);
  o.app = "org.example.app";
  o.appName = std::move(appName);
  return o;
}

// Makes n equal copies, so n raises the surface count but adds at most one app to a row.
std::vector<Observation> many(std::size_t n, const std::optional<std::string>& space,
                              const std::string& app = "Code") {
  return std::vector<Observation>(n, seen(space, app));
}

// Joins the parts in order, which lets one case mix listed, unlisted and unsorted surfaces.
std::vector<Observation> concat(std::vector<std::vector<Observation>> parts) {
  std::vector<Observation> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Only "a" and "b" are listed, so a surface in "zeta" counts as belonging to an unlisted space.
const OnboardingReplay::SpaceNames kAB = {{"a", "Acme"}, {"b", "Bravo"}};

TEST(OnboardingReplay, RowsPerListedSpaceThenUnsortedOrWarmingUp) {
  struct Case {
    std::string name;
    std::vector<Observation> observations;
    OnboardingReplay::SpaceNames spaces;
    std::vector<Row> rows;
  };
  // Each case compares whole rows in order, so a surplus or misplaced row fails too. The last case
  // matters because its surface is counted in a group, yet no row comes from it and the card falls
  // back to the single warming-up row.
  const std::vector<Case> cases = {
      {"nothing at all",
       {},
       {},
       {{"", "Warming up",
         "warming up — Lumo just started watching. First surfaces will land here shortly."}}},
      {"spaces, no journal",
       {},
       kAB,
       {{"a", "Acme", "warming up — nothing captured here yet"},
        {"b", "Bravo", "warming up — nothing captured here yet"}}},
      {"two in one app, none in B",
       {seen("a", "Mail"), seen("a", "Mail")},
       kAB,
       {{"a", "Acme", "2 surfaces seen — Mail"},
        {"b", "Bravo", "warming up — nothing captured here yet"}}},
      {"first three apps in order of first appearance",
       {seen("a", "One"), seen("a", "Two"), seen("a", "One"), seen("a", "Three"), seen("a", "Four"),
        seen("a", "Five")},
       {{"a", "Acme"}},
       {{"a", "Acme", "6 surfaces seen — One, Two, Three"}}},
      {"one surface without an app name",
       {seen("a", "")},
       {{"a", "Acme"}},
       {{"a", "Acme", "1 surface seen — warming up"}}},
      {"several surfaces, no app names",
       {seen("a", ""), seen("a", "")},
       {{"a", "Acme"}},
       {{"a", "Acme", "2 surfaces seen — "}}},
      {"empty names skipped among real ones",
       {seen("a", ""), seen("a", "Slack")},
       {{"a", "Acme"}},
       {{"a", "Acme", "2 surfaces seen — Slack"}}},
      {"one unsorted",
       {seen(std::nullopt, "Mail")},
       {},
       {{"", "Unsorted", "1 surface not sorted yet — Lumo's still learning your contexts"}}},
      {"space \"\" counts as unsorted",
       {seen("", "Mail"), seen(std::nullopt, "Mail")},
       kAB,
       {{"a", "Acme", "warming up — nothing captured here yet"},
        {"b", "Bravo", "warming up — nothing captured here yet"},
        {"", "Unsorted", "2 surfaces not sorted yet — Lumo's still learning your contexts"}}},
      {"unlisted space shows nowhere",
       {seen("zeta", "Mail")},
       {},
       {{"", "Warming up",
         "warming up — Lumo just started watching. First surfaces will land here shortly."}}},
  };
  for (const auto& c : cases) {
    // The floor of 10 affects only the title, so it plays no part in the rows compared here.
    const auto card = OnboardingReplay::replay(c.observations, c.spaces, 10);
    EXPECT_EQ(card.rows, c.rows) << c.name;
    EXPECT_EQ(card.section, "Since you turned Lumo on");
    EXPECT_EQ(card.footer,
              "on-device — this is everything Lumo has, and it never leaves this computer");
  }
}

TEST(OnboardingReplay, TitleWarmsUpBelowTheFloorCountingEverySurface) {
  struct Case {
    std::vector<Observation> observations;
    std::string title;
  };
  const std::string warming = "What Lumo's seen so far — warming up";
  const std::string warm = "What Lumo's seen so far";
  // The mixed cases sit on either side of the floor: 4 + 3 + 3 = 10 is warm, 4 + 3 + 2 = 9 is
  // still warming. Counting listed spaces alone would give 4 in both.
  const std::vector<Case> cases = {
      {{}, warming},
      {many(9, "a"), warming},
      {many(10, "a"), warm},
      // Unlisted spaces and unsorted surfaces count toward the floor as well.
      {concat({many(4, "a"), many(3, "zeta"), many(3, std::nullopt)}), warm},
      {concat({many(4, "a"), many(3, "zeta"), many(2, "")}), warming},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OnboardingReplay::replay(c.observations, kAB, 10).title, c.title)
        << c.observations.size() << " surfaces";
  }
}

TEST(OnboardingReplay, TenThousandSurfacesOverManySpaces) {
  OnboardingReplay::SpaceNames spaces;
  std::vector<Observation> observations;
  for (int s = 0; s < 200; ++s)
    spaces.push_back({"s" + std::to_string(s), "S" + std::to_string(s)});
  // Space s0 gets i = 0, 200, 400 and so on, 10000 / 200 = 50 surfaces. Their apps are 0 % 7 = 0,
  // 200 % 7 = 4 and 400 % 7 = 1, which explains the order App0, App4, App1 expected below.
  for (int i = 0; i < 10000; ++i) {
    observations.push_back(seen("s" + std::to_string(i % 200), "App" + std::to_string(i % 7)));
  }
  const auto card = OnboardingReplay::replay(observations, spaces, 10);
  // Asserted rather than expected, because the next check indexes the rows and must not run on an
  // empty list.
  ASSERT_EQ(card.rows.size(), 200u);
  EXPECT_EQ(card.rows[0].description, "50 surfaces seen — App0, App4, App1");
  EXPECT_EQ(card.title, "What Lumo's seen so far");
}

TEST(OnboardingReplay, ThePreviewSampleReadsAsShown) {
  const auto now = std::chrono::system_clock::now();
  // Four surfaces are below the floor of 10, hence the warming-up title even though two of the
  // spaces have activity.
  const auto card = OnboardingReplay::replay(OnboardingReplay::previewObservations(now),
                                             OnboardingReplay::previewSpaces(), 10);
  EXPECT_EQ(card.title, "What Lumo's seen so far — warming up");
  ASSERT_EQ(card.rows.size(), 3u);
  EXPECT_EQ(card.rows[0].description, "warming up — nothing captured here yet");
  EXPECT_EQ(card.rows[1].description, "3 surfaces seen — Visual Studio Code, Google Chrome, Slack");
  EXPECT_EQ(card.rows[2].description, "1 surface seen — Numbers");
  // Built again from the same instant, to check fields that the card does not show.
  const auto observations = OnboardingReplay::previewObservations(now);
  EXPECT_EQ(observations[0].app, "com.preview.visual studio code");
  EXPECT_EQ(observations[0].at, formatIso(now));
  EXPECT_EQ(observations[0].title, "Visual Studio Code");
}

TEST(OnboardingReplay, SampleDayCardTexts) {
  const auto card = OnboardingReplay::sampleDay("Good evening");
  EXPECT_EQ(card.title, "Good evening — Lumo's first read");
  EXPECT_EQ(card.section, "Your day — first read");
  // Both rows carry the text "warming up" in their space field, so the comparison covers that
  // field as well as the visible text.
  const std::vector<Row> rows = {
      {"warming up", "Warming up",
       "Lumo has been watching for a few minutes — too early to brief your day"},
      {"warming up", "Warming up", "As you work, real obligations and catches will appear here"}};
  EXPECT_EQ(card.rows, rows);
  EXPECT_EQ(card.footer, "one shoulder, every company — nothing slips between them");
}

TEST(OnboardingReplay, TodayIsTheLocalDay) {
  const char* before = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer. The pointer itself is used
  // afterwards only to tell whether TZ was set at all.
  const std::string saved = before ? before : "";
  setenv("TZ", "America/Mexico_City", 1);
  // Makes the C library take up the zone just set before the day key is computed.
  tzset();
  const auto t = *parseIso("2026-12-12T03:00:00Z");  // still the 11th in Mexico City
  EXPECT_EQ(OnboardingReplay::todayString(t), "2026-12-11");
  // Restoring is reached even when the check above fails, since EXPECT_EQ does not leave the test.
  // A TZ that was absent is removed, not set to "".
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace lumo
