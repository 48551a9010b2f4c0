// The app's own English lines that carry a person's name or words: with a right-to-left name
// (Arabic, Hebrew, mixed with Latin) each line still reads in the app's order, the name set
// apart in an isolate and the English around it left to right.
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "kit/base/Time.hpp"
#include "kit/briefs/MorningCallLine.hpp"
#include "kit/briefs/WeekCallReceipts.hpp"
#include "kit/briefs/WeekReviewBuilder.hpp"
#include "kit/calls/CallCardModel.hpp"
#include "kit/catch/flow/CatchTexts.hpp"
#include "kit/obligations/WaitingOn.hpp"
#include "kit/ui-models/ExecutorCardText.hpp"
#include "kit/ui-models/InspectorText.hpp"
#include "kit/ui-models/InterstitialLines.hpp"
#include "kit/ui-models/LedgerCards.hpp"
#include "kit/ui-models/WeekCard.hpp"

namespace lumo {
namespace {

// First strong isolate and its closing mark: the text between them takes its direction from its
// own first strong letter and counts as one neutral character outside.
constexpr const char* kOpen = "\u2068";
constexpr const char* kClose = "\u2069";

// The resolved embedding level of every UTF-16 unit of `line`, in a paragraph whose
// direction comes from its own text (as a label lays it out), and the paragraph's level.
struct Levels {
  icu::UnicodeString text;
  // 0 is left to right, 1 is right to left; -1 stays only if it was never set.
  int paragraph = -1;
  std::vector<UBiDiLevel> units;
};

// Lays the line out with ICU and copies the levels out. If ICU fails, the expectation reports it
// and units stays empty, so a later at() throws instead of reading past the end.
Levels levelsOf(const std::string& line) {
  Levels out;
  out.text = icu::UnicodeString::fromUTF8(line);
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_open();
  // The text is not copied by ICU, so out.text must stay unchanged until the bidi object is
  // closed. The default applies when no strong letter lies outside an isolate: a line that is only
  // an isolated name gets level 0. For text of several lines, the level read below is the first
  // one's.
  ubidi_setPara(bidi, out.text.getBuffer(), out.text.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.paragraph = ubidi_getParaLevel(bidi);
  const UBiDiLevel* levels = ubidi_getLevels(bidi, &status);
  // Copied here because the array belongs to the bidi object and goes with it.
  if (U_SUCCESS(status)) out.units.assign(levels, levels + out.text.length());
  ubidi_close(bidi);
  return out;
}

// Counts matches that do not overlap. The needle must not be empty, or the search would find the
// same place forever.
int occurrences(const std::string& s, const std::string& needle) {
  int n = 0;
  for (auto at = s.find(needle); at != std::string::npos; at = s.find(needle, at + needle.size()))
    ++n;
  return n;
}

StoredCommitment owed(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.dueDate = "2026-07-16";
  return c;
}

// A twelve minute call on a Thursday, which is where "12m" and "Thu" in the expected parts come
// from.
CallRecord callIn(const std::string& display) {
  return {"2026-07-16T08:00:00Z", "2026-07-16T08:12:00Z",
          CallArtifact{std::string("space"), display, {}, {}}};
}

// One line shape: how the app builds it around `name`, and its English parts in reading order.
struct Shape {
  const char* where;
  std::function<std::string(const std::string& name)> build;
  // Empty when the line is nothing but the name; then only the isolates and the paragraph level
  // are checked.
  std::vector<std::string> english;
};

// Lists each line with the same name put in every place the shape wants to try, often two or three
// at once, so that one place left bare shows up in the counts.
std::vector<Shape> shapes() {
  // An hour after the call's start, so the call line says "Earlier today". It is captured by
  // value, since the builders run after this function has returned.
  const TimePoint now = *parseIso("2026-07-16T09:00:00Z");
  return {
      {"waiting-on",
       [](const std::string& name) {
         // The due date is a Friday, which gives the weekday in the expected wording.
         return WaitingOn::chaseCopy(name, name, std::string("2026-07-17"));
       },
       {" promised ", " Friday \u2014 chase it?"}},
      {"morning call line",
       [now](const std::string& name) { return MorningCallLine::text(callIn(name), now, "UTC"); },
       {"Earlier today \u00B7 ", " \u00B7 12m"}},
      {"switch card, what is owed",
       [](const std::string& name) {
         SwapPayload payload;
         payload.display = name;
         payload.openCommitments = {owed(name)};
         // at(0) throws if no line was made, so a missing line cannot pass unnoticed.
         return InterstitialLines::from(payload, "2026-07-17", std::nullopt, "Open").owed.at(0);
       },
       {"You owe here: ", " \u00B7 due 2026-07-16"}},
      {"switch card, where it was left",
       [](const std::string& name) {
         SwapPayload payload;
         payload.display = name;
         payload.recentMemory = {"- " + name};
         // A missing line becomes an empty string, which then fails the test's check that the name
         // appears.
         return InterstitialLines::from(payload, "2026-07-17", std::nullopt, "Open")
             .leftOff.value_or("");
       },
       {"Left off: "}},
      {"switch card, its title",
       [](const std::string& name) {
         SwapPayload payload;
         payload.display = name;
         return InterstitialLines::from(payload, "2026-07-17", std::nullopt, "Open").display;
       },
       {}},
      {"facts window heading",
       [](const std::string& name) {
         // The row carries the same id as the one asked for, and its display name must turn up in
         // the heading.
         SpaceRow row;
         row.id = "a";
         row.display = name;
         return InspectorText::factsHeader(std::string("a"), {row});
       },
       {}},
      {"full week, a space's heading",
       [](const std::string& name) {
         return WeekCard::spaceName({"a", name});
       },
       {}},
      {"week call row",
       [](const std::string& name) {
         // The range runs from Monday to Monday around the call's Thursday. The inner lambda may
         // hold the name by reference because it is used only during this call.
         return WeekCallReceipts::rows(
                    {callIn(name)}, "2026-07-13T00:00:00Z", "2026-07-20T00:00:00Z",
                    [&](const std::string&) { return name; }, "UTC")
             .at(0)
             .text;
       },
       {"Thu \u00B7 ", " \u00B7 12m \u2014 captured"}},
      {"week counts by space",
       [](const std::string& name) {
         WeekReview review;
         review.draftsInserted = 7;
         // Two spaces share the name under different ids, so it appears twice and needs two
         // isolates. The counts 4, 2 and 1 add up to the 7 drafts; the first two spaces are
         // spelled out and Wren goes into "+1 more".
         review.spaces = {{"b", name}, {"a", name}, {"c", "Wren"}};
         review.spaces[0].draftsInserted = 4;
         review.spaces[1].draftsInserted = 2;
         review.spaces[2].draftsInserted = 1;
         return WeekReviewBuilder::receiptLines(review).at(0).attribution.value_or("");
       },
       {" 4, ", " 2, +1 more"}},
      {"week count of one space",
       [](const std::string& name) {
         WeekReview review;
         review.draftsInserted = 2;
         // With a single space no count follows the name, so no English part is expected.
         review.spaces = {{"a", name}};
         review.spaces[0].draftsInserted = 2;
         return WeekReviewBuilder::receiptLines(review).at(0).attribution.value_or("");
       },
       {}},
      {"ledger line, cleared",
       [](const std::string& name) {
         // The name is both the space and the cleared item, so the quotes around the second one
         // must stay at the line's level too.
         return LedgerCards::rowText({LedgerEntry::Kind::cleared, "a", name, name,
                                      std::string("2026-07-16T08:00:00Z")})
             .text;
       },
       {" \u2014 cleared \"", "\""}},
      {"ledger line, replied",
       [](const std::string& name) {
         return LedgerCards::rowText({LedgerEntry::Kind::replied, "a", name, "typed your reply",
                                      std::string("2026-07-16T08:00:00Z")})
             .text;
       },
       {" \u2014 typed your reply"}},
      {"call title",
       [](const std::string& name) {
         // The name is participant, space and topic at once: three isolates in one title, with
         // brackets and a dash between them.
         CallArtifact a{std::string("space"), name, {}, {}};
         a.participants = {name, "Dana Orr"};
         a.topic = name;
         return CallCardModel::headline(a);
       },
       {"Call with ", ", Dana Orr (", ") \u2014 "}},
      {"call header",
       [](const std::string& name) {
         return CallCardModel::headerTitle({std::string("space"), name, {}, {}});
       },
       {"Call \u00b7 "}},
      {"call decision",
       [](const std::string& name) { return CallCardModel::decisionLine(name); },
       {"\u00b7 "}},
      {"call summary row",
       [](const std::string& name) {
         StoredCommitment c = owed(name);
         return CallCardModel::commitmentDisplayLine(c);
       },
       {" \u00b7 due 2026-07-16"}},
      {"call summary row, due picked",
       [](const std::string& name) {
         // Only the wording up to "due" is checked; what follows for the picked day is left open.
         return CallCardModel::triagedLine(owed(name), CallTriage::Choice::today, "2026-07-16");
       },
       {" \u00b7 due "}},
      {"catch card, a row counted twice",
       [](const std::string& name) {
         // Amounts are in hundredths: 4'820'000 reads $48,200. The two locators are joined as
         // "rows 14 and 22".
         Catch c;
         c.corrected = {4'820'000, "USD"};
         c.declared = {5'290'000, "USD"};
         c.locators = {"row 14", "row 22"};
         c.evidence = {{name, {470'000, "USD"}, "row 14"}};
         return CatchTexts::cardText(c, name);
       },
       {"\u25CF Double-count in ", "\nShould total $48,200 \u2014 not $52,900\n\u201C",
        "\u201D is counted twice \u00B7 rows 14 and 22"}},
      {"catch card, a total that does not add up",
       [](const std::string& name) {
         Catch c;
         c.kind = CatchKind::totalMismatch;
         c.corrected = {4'820'000, "USD"};
         c.declared = {5'290'000, "USD"};
         // The difference of the two totals: 5'290'000 - 4'820'000.
         c.delta = {470'000, "USD"};
         // Keeps the card's first line only, which is where the name and the checked wording
         // stand.
         return CatchTexts::cardText(c, name).substr(0, CatchTexts::cardText(c, name).find('\n'));
       },
       {" doesn\u2019t add up"}},
      {"executor row",
       [](const std::string& name) {
         ExecutorReplayModel::Row row;
         row.summary = name;
         row.space = name;
         return ExecutorCardText::rowText(row).text;
       },
       {" \u00b7 "}},
  };
}

// Builds each shape with each name and checks it in two ways: by counting the isolate marks, and
// by the levels ICU resolves. A Latin name then goes through the same shapes as the opposite case.
TEST(IsolatedNames, AppLinesAroundARightToLeftNameKeepTheirEnglishOrder) {
  const char* names[] = {
      "نورفال",          // Arabic
      "تالسن للطاقة",    // Arabic, two words
      "دار النشر 2",     // Arabic ending in a figure
      "שירותי ענן",      // Hebrew
      "Maplecrest مصر",  // Latin first, Arabic last
      "«كويلمار» Ltd",   // a mark first, Arabic, then Latin
  };
  for (const auto& shape : shapes()) {
    for (const std::string name : names) {
      SCOPED_TRACE(std::string(shape.where) + " with " + name);
      const std::string line = shape.build(name);
      // Every time the name appears, it is inside an isolate.
      const std::string isolated = kOpen + name + kClose;
      // Needed first: if the name were lost, the equal counts below would hold as 0 and 0.
      ASSERT_GE(occurrences(line, name), 1) << line;
      // A name left bare in one place makes the second count larger than the first.
      EXPECT_EQ(occurrences(line, isolated), occurrences(line, name)) << line;
      // An isolate without its closing mark would run to the end of the paragraph and take the
      // English after it along.
      EXPECT_EQ(occurrences(line, kOpen), occurrences(line, kClose)) << line;

      // The line reads left to right, and its English parts come in order at the line's
      // own level: nothing of the app's wording is pulled into the name's run.
      const Levels levels = levelsOf(line);
      // Letters inside an isolate do not decide the paragraph's direction, so even a line that
      // begins with an Arabic name must come out as 0.
      EXPECT_EQ(levels.paragraph, 0) << line;
      int from = 0;
      for (const auto& part : shape.english) {
        const int at = levels.text.indexOf(icu::UnicodeString::fromUTF8(part), from);
        // Stops here on a missing part, since -1 could not be used as an index below.
        ASSERT_GE(at, 0) << "\"" << part << "\" in order in " << line;
        const int end = at + icu::UnicodeString::fromUTF8(part).length();
        // Figures and marks matter most here: right after a bare Arabic name they would get a
        // raised level and could be drawn on its wrong side.
        for (int i = at; i < end; ++i)
          EXPECT_EQ(levels.units.at(static_cast<std::size_t>(i)), 0)
              << "unit " << i - at << " of \"" << part << "\" in " << line;
        from = end;
      }
    }
    // A name of no right-to-left letter is left as it is: the English lines do not change.
    const std::string latin = shape.build("Norvale");
    EXPECT_EQ(occurrences(latin, kOpen), 0) << shape.where << ": " << latin;
    // Without this, a line that dropped the name would also have no isolate and pass.
    EXPECT_GE(occurrences(latin, "Norvale"), 1) << shape.where << ": " << latin;
  }
}

}  // namespace
}  // namespace lumo
