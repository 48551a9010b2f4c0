/*
 * Exercises call sessions from three sides: how a call resolves to a space and becomes a journal
 * observation, when and how two calls merge, and how segments pass through JSON and plain text.
 * The sessions come from one helper, and tests change single fields on copies to isolate a rule.
 * Stamps are fixed strings, so the expected pauses and shifts can be worked out by hand.
 */
#include "kit/calls/CallSession.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lumo {
namespace {

using Speaker = CallSegment::Speaker;

// Leaves appName empty and the health note unset; a test that needs either sets it afterwards. The
// initialiser is positional and its order differs from the parameters', so a reordering of
// CallSession's string fields would still compile here.
CallSession call(std::string app, std::string start, std::string end,
                 std::vector<std::string> people, std::vector<CallSegment> segments) {
  return CallSession{std::move(app),    "",
                     std::move(people), TranscriptBuffer(std::move(segments)),
                     std::move(start),  std::move(end)};
}

TEST(CallSession, ResolvesByTheParticipantsAndOverrideWins) {
  auto c = call("us.zoom.xos", "2026-07-13T20:40:00Z", "2026-07-13T21:00:00Z",
                {"dana@client-a.com"}, {});
  // The people entry equals the call's only participant, which signalFrame puts into both title
  // and text, so the match can come from nowhere else.
  SpaceSignals clientA{"client-a", {}, {}, {}, {"dana@client-a.com"}, 1.0};
  const auto decision = c.resolveSpace({clientA});
  EXPECT_EQ(CallSession::resolvedSpaceID(decision, std::nullopt), "client-a");
  EXPECT_EQ(CallSession::resolvedSpaceID(decision, ""), "client-a");  // empty: no override
  EXPECT_EQ(CallSession::resolvedSpaceID(decision, "other"), "other");

  // With no signals there is no space to choose, and the missing id must reach the observation as
  // an absent space.
  const auto none = c.resolveSpace({});
  EXPECT_EQ(CallSession::resolvedSpaceID(none, std::nullopt), std::nullopt);
  EXPECT_EQ(c.observation(CallSession::resolvedSpaceID(none, std::nullopt)).space, std::nullopt);
  // Two candidates stay unresolved; neither the first nor the second is picked.
  EXPECT_EQ(CallSession::resolvedSpaceID(SwitchDecision::ambiguous({"a", "b"}), std::nullopt),
            std::nullopt);
  EXPECT_EQ(CallSession::resolvedSpaceID(SwitchDecision::stay("a"), std::nullopt), "a");
}

TEST(CallSession, FrameAndObservation) {
  auto c = call("com.google.Chrome", "2026-07-13T20:40:00Z", "2026-07-13T21:00:00Z", {"Dana"},
                {{Speaker::me, "hello", 0, 1.5}, {Speaker::them, "hi", 2, 3}});
  const auto frame = c.signalFrame();
  EXPECT_EQ(frame.windowTitle, "Dana");
  EXPECT_EQ(frame.axText, "Dana");
  EXPECT_EQ(frame.domain, std::nullopt);

  const auto o = c.observation("client-a");
  EXPECT_EQ(o.at, "2026-07-13T20:40:00Z");
  EXPECT_EQ(o.until, "2026-07-13T21:00:00Z");
  EXPECT_EQ(o.space, "client-a");
  EXPECT_EQ(o.app, "com.google.Chrome");
  EXPECT_EQ(o.appName, "com.google.Chrome");  // no display name: the bundle id
  EXPECT_EQ(o.title, "Dana");
  // Speaker::me is written as "you", one line per segment with no trailing newline.
  EXPECT_EQ(o.text, "you: hello\nthem: hi");
  EXPECT_EQ(o.n, 2);

  // With no participants and no segments, the optional fields must be absent rather than empty
  // strings, while the count still starts at 1.
  const auto empty = call("x", "", "", {}, {}).observation(std::nullopt);
  EXPECT_EQ(empty.title, std::nullopt);
  EXPECT_EQ(empty.text, std::nullopt);
  EXPECT_EQ(empty.n, 1);
  EXPECT_EQ(call("x", "", "", {}, {}).signalFrame().windowTitle, std::nullopt);
}

TEST(CallSessionMerger, MergeRule) {
  // The end, 20:50:00, is the point from which the pauses below are measured.
  const auto prev = call("app", "2026-07-13T20:40:00Z", "2026-07-13T20:50:00Z", {}, {});
  struct Case {
    std::string app, start;
    bool merges;
  };
  // The pauses of the first five rows are 40, 120, 121, -60 and 1200 seconds. The sixth repeats
  // the 40 seconds under another application, and the last two have starts that do not parse.
  const std::vector<Case> cases = {
      {"app", "2026-07-13T20:50:40Z", true},
      {"app", "2026-07-13T20:52:00Z", true},   // exactly 120 s
      {"app", "2026-07-13T20:52:01Z", false},  // 121 s
      {"app", "2026-07-13T20:49:00Z", true},   // overlap
      {"app", "2026-07-13T21:10:00Z", false},
      {"other", "2026-07-13T20:50:40Z", false},
      {"app", "2026-07-13T20:50:40.5Z", false},  // fractions do not parse
      {"app", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CallSessionMerger::shouldMerge(prev, call(c.app, c.start, "", {}, {})), c.merges)
        << c.app << " " << c.start;
  // The application matches and the pause would be about 10 seconds, so the fractional end stamp
  // alone blocks this merge.
  auto badEnd = prev;
  badEnd.endedAt = "2026-07-13T20:50:00.0Z";
  EXPECT_FALSE(
      CallSessionMerger::shouldMerge(badEnd, call("app", "2026-07-13T20:50:10Z", "", {}, {})));
}

TEST(CallSessionMerger, MergeShiftsTheLaterCallOntoTheFirstTimeline) {
  auto first =
      call("com.google.Chrome", "2026-07-13T20:40:00Z", "2026-07-13T20:50:00Z",
           {"Dana", "Lee", "Lee"}, {{Speaker::me, "a", 0, 2}, {Speaker::them, "b", 580, 590}});
  // Set so that the check for an absent note below proves that merge clears it.
  first.captureHealth = "no speech";
  auto second = call("com.google.Chrome", "2026-07-13T20:50:40Z", "2026-07-13T21:05:00Z",
                     {"Lee", "Sam", "Sam", "dana"},
                     {{Speaker::them, "c", 0, 3.5}, {Speaker::me, "d", 6.25, 9.5}});
  // The first call keeps its empty name, so the merged name has to come from this one.
  second.appName = "Chrome";
  ASSERT_TRUE(CallSessionMerger::shouldMerge(first, second));
  const auto merged = CallSessionMerger::merge(first, second);
  EXPECT_EQ(merged.startedAt, "2026-07-13T20:40:00Z");
  EXPECT_EQ(merged.endedAt, "2026-07-13T21:05:00Z");
  EXPECT_EQ(merged.appName, "Chrome");
  // "Lee" stays doubled because the first list is copied whole, the second "Sam" is dropped as
  // already added, and "dana" is kept because the comparison is case-sensitive.
  EXPECT_EQ(merged.participants, (std::vector<std::string>{"Dana", "Lee", "Lee", "Sam", "dana"}));
  ASSERT_EQ(merged.transcript.segments.size(), 4u);
  // The starts lie 640 seconds apart, so 0 to 3.5 becomes 640 to 643.5, and the last end moves
  // from 9.5 to 649.5.
  EXPECT_EQ(merged.transcript.segments[2], (CallSegment{Speaker::them, "c", 640, 643.5}));
  EXPECT_EQ(merged.transcript.segments[3].tEnd, 649.5);
  EXPECT_EQ(merged.captureHealth, std::nullopt);

  // An earlier end on the later call keeps the first end; an unparsable end takes the later
  // call's; an unparsable start shifts nothing.
  auto early = second;
  early.endedAt = "2026-07-13T20:45:00Z";
  EXPECT_EQ(CallSessionMerger::merge(first, early).endedAt, "2026-07-13T20:50:00Z");
  auto odd = second;
  odd.endedAt = "later";
  odd.startedAt = "soon";
  const auto m = CallSessionMerger::merge(first, odd);
  EXPECT_EQ(m.endedAt, "later");
  // Index 2 is the later call's first segment, after the two of the first call.
  EXPECT_EQ(m.transcript.segments[2].tStart, 0);
}

TEST(CallSessionMerger, CoalesceSkipsAnOmittedPredecessor) {
  const auto prev = call("app", "2026-07-13T20:40:00Z", "2026-07-13T20:50:00Z", {},
                         {{Speaker::me, "a", 0, 1}, {Speaker::them, "b", 1, 2}});
  // The pause is 60 seconds, within the default gap, so only a missing predecessor or the omitted
  // flag can prevent the merge below.
  const auto next = call("app", "2026-07-13T20:51:00Z", "2026-07-13T20:55:00Z", {},
                         {{Speaker::me, "c", 0, 1}, {Speaker::them, "d", 1, 2}});
  EXPECT_EQ(CallSessionMerger::coalesce(std::nullopt, false, next), next);
  EXPECT_EQ(CallSessionMerger::coalesce(prev, false, next).transcript.segments.size(), 4u);
  EXPECT_EQ(CallSessionMerger::coalesce(prev, true, next), next);
}

TEST(CallSegment, JsonRoundTripAndStrictRead) {
  const CallSegment s{Speaker::me, "hola", 2.5, 7.0};
  nlohmann::json j = s;
  // The default nlohmann object sorts its keys by byte, so upper-case letters put tEnd and tStart
  // before text.
  EXPECT_EQ(j.dump(), R"({"speaker":"me","tEnd":7.0,"tStart":2.5,"text":"hola"})");
  EXPECT_EQ(j.get<CallSegment>(), s);
  // Whole numbers are accepted for the times and read as doubles.
  EXPECT_EQ(nlohmann::json::parse(R"({"speaker":"them","text":"x","tStart":7,"tEnd":9})")
                .get<CallSegment>()
                .tStart,
            7.0);
  // One fault each: an unknown speaker, a missing tEnd, and a time given as a string.
  for (const char* bad : {R"({"speaker":"us","text":"x","tStart":1,"tEnd":2})",
                          R"({"speaker":"me","text":"x","tStart":1})",
                          R"({"speaker":"me","text":"x","tStart":"1","tEnd":2})"})
    EXPECT_THROW(nlohmann::json::parse(bad).get<CallSegment>(), nlohmann::json::exception) << bad;
  const TranscriptBuffer t({{Speaker::them, "a", 0, 1}, {Speaker::me, "b", 1, 2}});
  EXPECT_EQ(t.plainTranscript(), "a\nb");
  EXPECT_EQ(t.attributedBlock(), "them: a\nyou: b");
}

}  // namespace
}  // namespace lumo
