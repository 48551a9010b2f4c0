/*
 * Runs the selftest under GoogleTest and adds cases around it: which JSON documents read as a
 * WeekReview, how resolution keys map to spaces, how the plain text cuts its dates, and how call
 * rows and the weekly slot behave across time zones. Tables of inputs and expected results drive
 * the JSON, weekday and schedule tests, and a failure message names the entry.
 */
#include "kit/briefs/WeekReview.hpp"

#include <gtest/gtest.h>
#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/briefs/WeekCallReceipts.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"
#include "kit/briefs/WeekReviewSchedule.hpp"

namespace lumo {
namespace {

const std::string kSince = "2026-07-06T00:00:00Z";
const std::string kUntil = "2026-07-13T00:00:00Z";

std::string same(const std::string& id) { return id; }

TEST(WeekReviewSelftest, EveryCheckPasses) {
  int count = 0;
  runWeekReviewSelftest([&](const std::string& description, bool ok) {
    ++count;
    EXPECT_TRUE(ok) << description;
  });
  // The selftest calls `check` unconditionally, so the number is fixed and a lost check shows up
  // here. Adding or removing one there means changing this 50.
  EXPECT_EQ(count, 50);
}

TEST(WeekReviewJson, ReadsOnlyWholeSixtyFourBitCounts) {
  WeekReview review;
  review.since = kSince;
  review.until = kUntil;
  review.totalReceipts = 1;
  review.spaces.push_back({"acme", "Acme"});
  review.spaces[0].draftsInserted = 1;
  const Json good = review;
  EXPECT_EQ(good.get<WeekReview>(), review);

  struct Case {
    std::string label;
    std::function<void(Json&)> change;
    bool reads;
  };
  // A count must be a JSON integer that fits a signed 64-bit value. 3.0 is refused although it is
  // whole, because it is held as a floating-point number, and 2^63 is one past the largest value.
  // Negative counts do read. Null is an error for a count but reads for the optional
  // `oldestEvidenceDays`.
  const std::vector<Case> cases = {
      {"3.5", [](Json& j) { j["callsCaptured"] = 3.5; }, false},
      {"3.0", [](Json& j) { j["callsCaptured"] = 3.0; }, false},
      {"\"3\"", [](Json& j) { j["callsCaptured"] = "3"; }, false},
      {"2^63", [](Json& j) { j["callsCaptured"] = 9223372036854775808ull; }, false},
      {"2^63-1", [](Json& j) { j["callsCaptured"] = 9223372036854775807ll; }, true},
      {"negative", [](Json& j) { j["callsCaptured"] = -2; }, true},
      {"null count", [](Json& j) { j["callsCaptured"] = nullptr; }, false},
      {"missing since", [](Json& j) { j.erase("since"); }, false},
      {"since a number", [](Json& j) { j["since"] = 1; }, false},
      {"spaces an object", [](Json& j) { j["spaces"] = Json::object(); }, false},
      {"rollup lacks display", [](Json& j) { j["spaces"][0].erase("display"); }, false},
      {"rollup count 1.5", [](Json& j) { j["spaces"][0]["promisesKept"] = 1.5; }, false},
      {"oldest null", [](Json& j) { j["oldestEvidenceDays"] = nullptr; }, true},
      {"oldest 4", [](Json& j) { j["oldestEvidenceDays"] = 4; }, true},
      {"oldest \"4\"", [](Json& j) { j["oldestEvidenceDays"] = "4"; }, false},
      {"unknown key",
       [](Json& j) {
         j["extra"] = {1, 2};
       },
       true},
      {"receipts written by someone", [](Json& j) { j["spaces"][0]["receipts"] = 99; }, true},
      {"not an object", [](Json& j) { j = Json::array(); }, false},
  };
  for (const auto& c : cases) {
    Json j = good;
    c.change(j);
    bool read = true;
    try {
      (void)j.get<WeekReview>();
    } catch (const std::exception&) {
      read = false;
    }
    EXPECT_EQ(read, c.reads) << c.label;
  }
  // The total is taken as stored.
  Json inflated = good;
  // The rollup holds a single draft, yet 40 comes back: reading neither recomputes the total nor
  // rejects the mismatch.
  inflated["totalReceipts"] = 40;
  EXPECT_EQ(inflated.get<WeekReview>().totalReceipts, 40);
}

TEST(WeekReviewBuilder, KeysAndSpacesAttributeAsWritten) {
  using Status = CommitmentResolution::Status;
  const std::string in = "2026-07-07T10:00:00Z";
  const std::vector<CommitmentResolution> resolutions = {
      {"nobar", Status::done, std::nullopt, in},         // the whole key is the space
      {"|orphan", Status::done, std::nullopt, in},       // no space
      {"acme|a|b|c", Status::done, std::nullopt, in},    // "|" inside the description
      {"caf\u00E9|x", Status::done, std::nullopt, in},   // precomposed …
      {"cafe\u0301|y", Status::done, std::nullopt, in},  // … and decomposed: one space
      {"acme|late", Status::done, std::nullopt, "2026-07-07T10:00:00.5Z"},  // still text
      // Compared as text, "+" sorts before "Z": inside, though it is the same instant.
      {"acme|offset", Status::done, std::nullopt, "2026-07-13T00:00:00+09:00"},
      {"acme|edge", Status::done, std::nullopt, "2026-07-13T00:00:00Z"},
  };
  std::vector<std::string> asked;
  const auto review = WeekReviewBuilder::build(
      {{in, "", "x", false, 1}}, {{in, "draft_insert", std::nullopt, "", {}, {}}}, resolutions, {},
      {},
      [&](const std::string& id) {
        asked.push_back(id);
        return id;
      },
      kSince, kUntil);
  EXPECT_EQ(review.commitmentsCleared, 7);
  EXPECT_EQ(review.draftsInserted, 2);  // counted, though neither has a space
  std::vector<std::pair<std::string, std::int64_t>> spaces;
  for (const auto& r : review.spaces) spaces.emplace_back(r.space, r.receipts());
  EXPECT_EQ(spaces, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"acme", 3}, {"caf\u00E9", 2}, {"nobar", 1}}));
  // Names are asked for in order of first receipt, while `spaces` is ranked by count, so nobar
  // leads here and trails there. The two spellings of one space lead to one request, with the
  // spelling met first.
  EXPECT_EQ(asked, (std::vector<std::string>{"nobar", "acme", "caf\u00E9"}));
}

TEST(WeekReviewBuilder, PlainTextCutsTheDaysByCharacter) {
  // The day is ten characters but 14 bytes here, as each accented letter takes two; a cut at ten
  // bytes would end after "-0". The "x" is shorter than ten and stays whole.
  const auto review =
      WeekReviewBuilder::build({}, {}, {}, {}, {}, same, "\u00E9\u00E9\u00E9\u00E9-07-06T00", "x");
  EXPECT_EQ(WeekReviewBuilder::renderPlain(review),
            "Lumo's week \u2014 0 receipts  (\u00E9\u00E9\u00E9\u00E9-07-06 \u2192 x)\n"
            "  No receipts this week \u2014 Lumo has nothing to show yet.\n");
}

CallRecord call(std::string start, std::string end) {
  return {std::move(start), std::move(end), CallArtifact{std::string("acme"), "", {}, {}}};
}

TEST(WeekCallReceipts, WeekdaysFollowTheZoneAndUnparsedStampsHaveNone) {
  struct Case {
    std::string start, end, zone, text;
  };
  // 23:30 UTC on Monday is 08:30 on Tuesday in Tokyo. Minutes round down: 119 seconds give 1m and
  // 59 give <1m, as does an end before its start. A start with a fraction or trailing garbage
  // loses both weekday and length, yet its row stays because the window compares text.
  const std::vector<Case> cases = {
      {"2026-07-06T23:30:00Z", "2026-07-07T00:30:00Z", "Asia/Tokyo", "Tue \u00B7 acme \u00B7 60m"},
      {"2026-07-06T23:30:00Z", "2026-07-07T00:30:00Z", "UTC", "Mon \u00B7 acme \u00B7 60m"},
      {"2026-07-07T01:00:00Z", "2026-07-07T01:01:59Z", "America/New_York",
       "Mon \u00B7 acme \u00B7 1m"},
      {"2026-07-07T12:00:00.250Z", "2026-07-07T12:30:00Z", "UTC", "acme \u00B7 <1m"},
      {"2026-07-07T12:00:00+02:00", "2026-07-07T12:00:59+02:00", "UTC",
       "Tue \u00B7 acme \u00B7 <1m"},
      {"2026-07-07T12:00:00Z", "2026-07-07T11:00:00Z", "UTC", "Tue \u00B7 acme \u00B7 <1m"},
      {"2026-07-07garbage", "2026-07-07T11:00:00Z", "UTC", "acme \u00B7 <1m"},
      {"2026-07-07T12:00:00Z", "2026-07-07T12:01:00Z", "No/Such_Zone", "Tue \u00B7 acme \u00B7 1m"},
  };
  for (const auto& c : cases) {
    const auto rows = WeekCallReceipts::rows({call(c.start, c.end)}, kSince, kUntil, same, c.zone);
    ASSERT_EQ(rows.size(), 1u) << c.start;
    EXPECT_EQ(rows[0].text, c.text + " \u2014 captured") << c.start << " in " << c.zone;
  }
}

TEST(WeekCallReceipts, EqualStartsKeepTheirOrderAndAnEmptySpaceIsAskedFor) {
  std::vector<CallRecord> calls = {call("2026-07-07T12:00:00Z", "x"),
                                   call("2026-07-07T12:00:00Z", "y")};
  // An id that is present but empty still goes to the display function; a missing one would read
  // "Unresolved" instead.
  calls[0].artifact.spaceID = "";
  calls[1].artifact.spaceID = "second";
  const auto rows = WeekCallReceipts::rows(
      calls, kSince, kUntil, [](const std::string& id) { return "<" + id + ">"; }, "UTC");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].display, "<>");
  EXPECT_EQ(rows[1].display, "<second>");
}

TEST(WeekReviewSchedule, SlotsAndWeekKeysAcrossZones) {
  struct Fire {
    std::string from, zone, slot;
  };
  // 17:00 in New York is 22:00 UTC in winter and 21:00 in summer, so the clock changes move the
  // slot in UTC. In Kiritimati, at UTC+14, the start is 17:00 on Thursday, exactly a day early.
  // The last row starts on the slot and moves a full week on.
  const std::vector<Fire> fires = {
      {"2026-03-04T14:00:00Z", "America/New_York", "2026-03-06T22:00:00Z"},  // EST
      {"2026-03-07T14:00:00Z", "America/New_York", "2026-03-13T21:00:00Z"},  // over spring DST
      {"2026-10-31T14:00:00Z", "America/New_York", "2026-11-06T22:00:00Z"},  // over autumn DST
      {"2026-07-09T03:00:00Z", "Pacific/Kiritimati", "2026-07-10T03:00:00Z"},
      {"2026-07-09T08:00:00Z", "Asia/Tokyo", "2026-07-10T08:00:00Z"},
      {"2026-07-10T08:00:00Z", "Asia/Tokyo", "2026-07-17T08:00:00Z"},
  };
  for (const auto& f : fires)
    EXPECT_EQ(formatIso(WeekReviewSchedule::nextWeeklyFire(*parseIso(f.from), f.zone)), f.slot)
        << f.from << " in " << f.zone;

  struct Key {
    std::string at, zone, key;
  };
  // The zone fixes the local date first: noon UTC on Sunday 12 July is already Monday in
  // Kiritimati, so W29. The year is that of the ISO week: Friday 1 January 2027 still belongs to
  // 2026-W53, and Monday 29 December 2025 opens 2026-W01.
  const std::vector<Key> keys = {
      {"2026-07-12T12:00:00Z", "Pacific/Kiritimati", "2026-W29"},
      {"2026-07-12T12:00:00Z", "UTC", "2026-W28"},
      {"2027-01-01T12:00:00Z", "UTC", "2026-W53"},
      {"2025-12-29T00:00:00Z", "UTC", "2026-W01"},
      {"2026-03-08T12:00:00Z", "America/New_York", "2026-W10"},
      {"2027-01-04T02:00:00Z", "America/New_York", "2026-W53"},
  };
  for (const auto& k : keys)
    EXPECT_EQ(WeekReviewSchedule::weekKey(*parseIso(k.at), k.zone), k.key) << k.at << " " << k.zone;

  // The slot itself counts as passed; the moment before it does not.
  EXPECT_TRUE(WeekReviewSchedule::slotPassedThisWeek(*parseIso("2026-07-10T17:00:00Z"), "UTC"));
  // One second early, the next slot is still this Friday and shares the week key; at the slot
  // itself the search moves on to 17 July.
  EXPECT_FALSE(WeekReviewSchedule::slotPassedThisWeek(*parseIso("2026-07-10T16:59:59Z"), "UTC"));
}

TEST(WeekReviewSchedule, AnEmptyZoneIsTheProcessZoneAsTzSaysNow) {
  // One instant is read under two process zones, so the second block would fail if the zone of the
  // first call were remembered.
  const auto at = *parseIso("2026-07-12T12:00:00Z");
  {
    test::ScopedTimeZone zone("Pacific/Kiritimati");
    EXPECT_EQ(WeekReviewSchedule::weekKey(at, ""), "2026-W29");
  }
  {
    test::ScopedTimeZone zone("UTC");
    EXPECT_EQ(WeekReviewSchedule::weekKey(at, ""), "2026-W28");
  }
}

}  // namespace
}  // namespace lumo
