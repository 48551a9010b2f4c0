/*
 * Exercises the notch's decisions with small, hand-traceable inputs: how nudges become brief rows,
 * how a start stamp becomes call time, and which glyph and surfaces a refresh picks. The
 * concealment test runs its plans on one object in sequence, because each result depends on the
 * calls before it. The last test covers FrameStep, the clamped time step between frames.
 */
#include "kit/ui-models/NotchWiring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "kit/ui-models/FrameStep.hpp"
#include "kit/ui-models/test/RowClip.hpp"

namespace lumo {
namespace {

TEST(NotchWiring, BriefPutsUrgentFirst) {
  std::vector<NudgeLine> nudges;
  // Urgencies 3, 2 and 5 are above 1, so three need you. They keep arrival order and are not
  // sorted by urgency, which puts s5 after s2; s1 then takes the fourth row and s0 finds none
  // left.
  for (int u : {1, 3, 0, 2, 5}) nudges.push_back({"s" + std::to_string(u), "", "c", u});
  const auto brief = NotchWiring::brief(NotchWiring::briefNudges(nudges), test::rowClip);
  EXPECT_EQ(brief.needsYou, 3);
  std::vector<std::string> order;
  for (const auto& r : brief.rows) order.push_back(r.space);
  EXPECT_EQ(order, (std::vector<std::string>{"s3", "s2", "s5", "s1"}));
  EXPECT_EQ(NotchWiring::brief(BriefNudges{}, test::rowClip).rows.size(), 0u);
}

// Thousands of nudges are kept as the few lines the brief can show and a count: the same
// rows and the same "needs you" as the whole list gives.
TEST(NotchWiring, BriefNudgesKeepWhatTheBriefShows) {
  struct Case {
    int urgent, calm;
    std::vector<std::string> rows;
  };
  // The cases cover both groups over their cap, few urgent with many calm, calm only, and a single
  // urgent line. In the second, 2 urgent and 8 calm lines are kept, and the calm ones fill the two
  // rows left over.
  const std::vector<Case> cases = {
      {5000, 5000, {"u0", "u1", "u2", "u3"}},
      {2, 5000, {"u0", "u1", "c0", "c1"}},
      {0, 3, {"c0", "c1", "c2"}},
      {1, 0, {"u0"}},
  };
  for (const auto& c : cases) {
    BriefNudges kept;
    for (int i = 0; i < std::max(c.urgent, c.calm); ++i) {
      // The calm line goes in before the urgent one on each pass, so the kept lines alternate and
      // brief has to regroup them.
      if (i < c.calm) NotchWiring::add(kept, {"c" + std::to_string(i), "", "calm", 1});
      if (i < c.urgent) NotchWiring::add(kept, {"u" + std::to_string(i), "", "urgent", 3});
    }
    // At most 8 per group, 16 in all, however many were added.
    EXPECT_LE(kept.lines.size(), 2u * (NotchWiring::briefRows + NotchWiring::spareRows))
        << c.urgent << " " << c.calm;
    const auto brief = NotchWiring::brief(kept, test::rowClip);
    // The count must cover all 5000 urgent nudges, although only 8 of their lines are kept.
    EXPECT_EQ(brief.needsYou, c.urgent);
    std::vector<std::string> rows;
    for (const auto& r : brief.rows) rows.push_back(r.space);
    EXPECT_EQ(rows, c.rows) << c.urgent << " " << c.calm;
  }
}

// Rows settled after the read are left out when the brief shows, and the spare lines fill
// the rows they leave: two urgent rows marked done, the third and fourth urgent rows and the
// next ones show, and "needs you" counts two fewer.
TEST(NotchWiring, SettledRowsLeaveTheBrief) {
  BriefNudges kept;
  // Six urgent lines stay under the cap of 8, so none is dropped and two can be settled with four
  // still left for the rows.
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    NotchWiring::add(kept, {"acme", "", "urgent " + n, 3, "urgent " + n});
  }
  NotchWiring::add(kept, {"acme", "", "calm", 1, "calm"});
  using Status = CommitmentResolution::Status;
  // Settlement keys here join space and description with a bar, so "acme|urgent 0" matches the
  // first line added above.
  const Settlements settled({{"acme|urgent 0", Status::done, std::nullopt, "2026-07-05T09:00:00Z"},
                             {"acme|urgent 2", Status::done, std::nullopt, "2026-07-05T09:01:00Z"}},
                            {"beta|calm"}, "2026-07-05");
  const auto now = NotchWiring::withoutSettled(kept, settled);
  // Six urgent less the two settled.
  EXPECT_EQ(now.urgent, 4);
  const auto brief = NotchWiring::brief(now, test::rowClip);
  std::vector<std::string> rows;
  for (const auto& r : brief.rows) rows.push_back(r.title);
  // The four urgent lines left fill all the rows, so the calm one does not show.
  EXPECT_EQ(rows, (std::vector<std::string>{"urgent 1", "urgent 3", "urgent 4", "urgent 5"}));
}

TEST(NotchWiring, TicksAndPhrases) {
  EXPECT_FALSE(NotchWiring::isBriefTick(39));
  EXPECT_TRUE(NotchWiring::isBriefTick(40));
  EXPECT_TRUE(NotchWiring::isBriefTick(80));
  // Tick 0 divides evenly by 40 as well, but isBriefTick asks for a tick above 0.
  EXPECT_FALSE(NotchWiring::isBriefTick(0));
  const std::map<std::string, std::string> phrases = {{"old", "older work"}, {"new", "newer work"}};
  const auto phraseOf = [&](const std::string& id) -> std::optional<std::string> {
    auto it = phrases.find(id);
    return it == phrases.end() ? std::nullopt : std::optional(it->second);
  };
  EXPECT_EQ(NotchWiring::handPhrase({"old"}, phraseOf), "older work");
  EXPECT_EQ(NotchWiring::handPhrase({"old", "new"}, phraseOf), "newer work");
  EXPECT_EQ(NotchWiring::handPhrase({}, phraseOf), std::nullopt);
  // A missing phrase comes straight from the lookup: handPhrase does not fall back to an earlier
  // activity.
  EXPECT_EQ(NotchWiring::handPhrase({"gone"}, phraseOf), std::nullopt);
}

TEST(NotchWiring, CallClockFromTheStartStamp) {
  const auto now = *parseIso("2026-07-06T10:12:30Z");
  struct Case {
    std::optional<std::string> start;
    std::int64_t seconds;
  };
  // The first two stamps name the same instant, 12 min 30 s before now, which is 750 s. The others
  // give 0: a fractional second, a start in the future, text that does not parse, and no stamp.
  for (const auto& c : std::vector<Case>{{"2026-07-06T10:00:00Z", 750},
                                         {"2026-07-06T12:00:00+02:00", 750},
                                         {"2026-07-06T10:00:00.5Z", 0},
                                         {"2026-07-06T11:00:00Z", 0},
                                         {"garbage", 0},
                                         {std::nullopt, 0}}) {
    EXPECT_EQ(NotchWiring::callSeconds(c.start, now), c.seconds) << c.start.value_or("-");
  }
  // Capture has warned and one distillation is in flight, so the island's third field below is
  // false and its last is true.
  NotchInputs in{true, "2026-07-06T10:00:00Z", true, std::nullopt, 1, 2};
  const auto island = NotchWiring::islandSignals(in, now);
  EXPECT_EQ(island, (IslandSignals{true, 750, false, std::nullopt, true}));
  const auto notch = NotchWiring::notchSignals(in, now);
  // 750 s is reported as 12 whole minutes.
  EXPECT_EQ(notch, (NotchSignals{true, 12, std::nullopt, true, 2}));
  in.capturing = false;
  // The start stamp is still set; clearing capturing alone brings the call time to 0.
  EXPECT_EQ(NotchWiring::islandSignals(in, now).callSeconds, 0);
}

TEST(NotchWiring, GlyphModeAndBreath) {
  using A = StatusGlyphAnimation;
  // The hand phrase is the only thing that sets the second apart from the idle signals.
  const NotchSignals idle{}, working{false, 0, "drafting", false, 0};
  EXPECT_EQ(NotchWiring::glyphMode(true, false, idle, false), A::still);
  EXPECT_EQ(NotchWiring::glyphMode(true, false, working, false), A::breathing);
  EXPECT_EQ(NotchWiring::glyphMode(true, false, working, true), A::staticBusy);
  // Blinding gives the busy mark even for idle signals.
  EXPECT_EQ(NotchWiring::glyphMode(true, true, idle, false), A::staticBusy);
  // When the notch is not live, the work in the signals is ignored.
  EXPECT_EQ(NotchWiring::glyphMode(false, false, working, false), A::still);
  EXPECT_DOUBLE_EQ(NotchWiring::breathAlpha(0), 1.0);
  // The lowest alpha falls at half the breath and full returns at 2.4. At 0.6, a quarter of the
  // way, the easing is at its midpoint, which gives 0.8.
  EXPECT_DOUBLE_EQ(NotchWiring::breathAlpha(1.2), 0.6);
  EXPECT_DOUBLE_EQ(NotchWiring::breathAlpha(2.4), 1.0);
  EXPECT_NEAR(NotchWiring::breathAlpha(0.6), 0.8, 1e-9);
  // A negative time wraps into the period, so -1.2 lands on the same low point as 1.2.
  EXPECT_DOUBLE_EQ(NotchWiring::breathAlpha(-1.2), 0.6);
  EXPECT_DOUBLE_EQ(NotchWiring::breathAlpha(NAN), 1.0);
}

TEST(NotchWiring, ConcealmentTakesEverythingAndGivesItBack) {
  // One object serves the whole test, since plan remembers concealment between calls; reordering
  // the calls changes what they return.
  NotchWiring w;
  EXPECT_TRUE(w.plan(false, false, false).driveSurfaces);

  const auto hide = w.plan(false, true, true);
  EXPECT_TRUE(hide.concealNow && hide.withdrawDrawer && hide.hideStrip && !hide.driveSurfaces);
  const auto still = w.plan(false, true, true);
  EXPECT_FALSE(still.concealNow);  // once per concealment
  EXPECT_TRUE(still.withdrawDrawer);

  const auto back = w.plan(false, false, true);
  EXPECT_TRUE(back.unconcealNow && back.restoreDrawer && back.driveSurfaces);
  // The call before already reported the end of concealment, so a repeat does not.
  EXPECT_FALSE(w.plan(false, false, true).unconcealNow);

  // Blinding leaves a hosted card up; an empty drawer and the strip go.
  const auto blindCard = w.plan(true, false, true);
  EXPECT_FALSE(blindCard.withdrawDrawer);
  EXPECT_TRUE(blindCard.hideStrip);
  EXPECT_TRUE(w.plan(true, false, false).withdrawDrawer);
}

// Times go in as seconds and steps come out: 1/120 for the first, the real difference after that,
// and no more than 1/30 for a long gap such as 10.01 to 20.
TEST(FrameStep, FirstStepThenClampedDeltas) {
  FrameStep step;
  EXPECT_DOUBLE_EQ(step.next(10), 1.0 / 120);
  EXPECT_NEAR(step.next(10.01), 0.01, 1e-9);
  EXPECT_DOUBLE_EQ(step.next(20), 1.0 / 30);
  EXPECT_EQ(step.next(19), 0);  // the clock went back
  EXPECT_EQ(step.next(NAN), 0);
  step.restart();
  // After a restart the next time counts as a first step again, so the jump to 50 gives 1/120 and
  // not the 1/30 cap.
  EXPECT_DOUBLE_EQ(step.next(50), 1.0 / 120);
}

}  // namespace
}  // namespace lumo
