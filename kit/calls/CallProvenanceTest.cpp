/*
 * Checks the display helpers with fixed inputs, then ties the chip to a real call history in a
 * temporary directory, so that the file name it is given is one the store itself produced.
 */
#include "kit/calls/CallProvenance.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"

namespace lumo {
namespace {

using P = CallProvenance;

TEST(CallProvenance, TimestampsAndDates) {
  // The pairs sit on both sides of each change of format: 599 and 600 for the second minute digit,
  // 3599 and 3600 for the hour field.
  const std::vector<std::pair<double, std::string>> stamps = {
      {0, "0:00"},    {5, "0:05"},     {65, "1:05"},      {65.9, "1:05"},    {599, "9:59"},
      {600, "10:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {3661, "1:01:01"}, {5820, "1:37:00"},
      {-42, "0:00"},  {NAN, "0:00"},   {INFINITY, "0:00"}};
  for (const auto& [s, label] : stamps) EXPECT_EQ(P::timestamp(s), label) << s;
  EXPECT_EQ(P::shortDate("2026-07-15T15-04-50Z-client-a.json"), "Jul 15");
  EXPECT_EQ(P::shortDate("2026-01-01T00-00-00Z-x.json"), "Jan 1");
  EXPECT_EQ(P::shortDate("not-a-call.json"), std::nullopt);
  // "2026.json" has nine characters, one too few to hold a day.
  EXPECT_EQ(P::shortDate("2026.json"), std::nullopt);
  // The shape is right but February has no 30th, so the day must be a real date.
  EXPECT_EQ(P::shortDate("2026-02-30T00-00-00Z-x.json"), std::nullopt);
}

TEST(CallProvenance, ChipsAndEmptyLines) {
  EXPECT_EQ(P::chip("f.json", 3, true), (P::ChipDecision{"f.json", 3}));
  EXPECT_EQ(P::chip("f.json", std::nullopt, true), (P::ChipDecision{"f.json", std::nullopt}));
  EXPECT_EQ(P::chip("f.json", 3, false), P::ChipDecision::none());
  EXPECT_EQ(P::chip("", 3, true), P::ChipDecision::none());
  EXPECT_EQ(P::chip(std::nullopt, 3, true), P::ChipDecision::none());

  EXPECT_EQ(P::emptyLine(2, true, "x"), std::nullopt);
  // The health note is passed but must not show, because the transcript was withheld.
  EXPECT_EQ(P::emptyLine(0, true, "tap delivered 0 frames"), "Transcript withheld for this space.");
  EXPECT_EQ(P::emptyLine(0, false, std::nullopt), "No speech was captured in this call.");
  EXPECT_EQ(P::emptyLine(0, false, ""), "No speech was captured in this call.");
  EXPECT_EQ(
      P::emptyLine(0, false, "tap delivered 0 frames; mic delivered 0 frames"),
      "No speech was captured in this call. — tap delivered 0 frames; mic delivered 0 frames");

  // Against a real history.
  test::TempDir dir;
  CallHistoryStore history(dir.path());
  CallRecord r{"2026-07-15T15:04:50Z", "2026-07-15T15:20:00Z",
               CallArtifact{"client-a", "A", {}, {}}};
  r.segments = {{CallSegment::Speaker::me, "I will send it", 0, 2}};
  history.record(r);
  // The name is the start stamp with its colons turned into dashes, followed by the space.
  const std::string name = "2026-07-15T15-04-50Z-client-a.json";
  EXPECT_EQ(P::chip(name, 0, history.hasRecord(name)), (P::ChipDecision{name, 0}));
  EXPECT_EQ(history.record(name)->segments[0].text, "I will send it");
  EXPECT_EQ(P::chip("never.json", 0, history.hasRecord("never.json")), P::ChipDecision::none());
  // The name carries a path, so it must not count as a record even though its last part is one.
  EXPECT_FALSE(history.hasRecord("../calls/" + name));
}

}  // namespace
}  // namespace lumo
