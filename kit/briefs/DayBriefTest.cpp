/*
 * Tests the brief from the inside out: label cutting, signals and day counts first, then the
 * rollup, the ordering and the printed text that build on them. Most tests run tables of inputs
 * and expected results, with the input in the failure message where many cases share one check.
 * All data is built in memory by small helpers, so no workspace or store is needed.
 */
#include "kit/briefs/DayBrief.hpp"

#include <gtest/gtest.h>
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

using Line = DayBrief::CompanyLine;

Observation run(std::string at, std::optional<std::string> space,
                std::optional<std::string> title = std::nullopt) {
  Observation o;
  // Copies the time here because the next line moves it away; swapping the two would leave the
  // start unspecified.
  o.at = at;
  o.until = std::move(at);
  o.space = std::move(space);
  o.app = "app";
  o.title = std::move(title);
  return o;
}

// Any id other than "one" reads as "Space Two", so tests use just the ids "one" and "two" where
// names are printed.
std::string name(const std::string& id) { return id == "one" ? "Space One" : "Space Two"; }
std::vector<std::string> none(const std::string&) { return {}; }

TEST(DayBrief, SurfaceLabels) {
  const std::string sixty(60, 'x');
  // The limit of 48 includes the ellipsis: sixty letters keep 47 plus the mark, while exactly 48
  // stay whole.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Q3 plan - Docs - Google Chrome", "Q3 plan"},
      {"Docs \u2014 Google Chrome - Safari", "Docs"},  // the first suffix in list order wins
      {" - Google Chrome", ""},
      {" | \u00B7 - ", ""},
      {"   ", ""},
      {"a \u2013 b | c", "a"},
      {"  padded\n - tail", "padded"},
      {sixty, std::string(47, 'x') + "\u2026"},
      {std::string(48, 'y'), std::string(48, 'y')},
      {"Inbox (12)", "Inbox (12)"},
      {"\xFF\xFE broken - tail", "\uFFFD\uFFFD broken"},  // bad bytes read as U+FFFD
  };
  for (const auto& [title, label] : cases) EXPECT_EQ(DayBrief::surfaceLabel(title), label) << title;
  // The accent combines with the last "e", so the input is 50 characters though it holds 51 code
  // points. The label must be measured in characters, not in code points or bytes.
  EXPECT_EQ(text::characterCount(DayBrief::surfaceLabel(std::string(50, 'e') + "\u0301")), 48u);
}

TEST(DayBrief, AttentionSignals) {
  using Titles = std::vector<std::string>;
  struct Case {
    Titles titles;
    std::vector<std::string> signals;
  };
  // In the fourth case the plain "5 unread" beats the inbox count because its title comes first.
  // In the next, the bracket after the digits defeats the first title and the size of the number
  // the second, leaving "007" to be read as 7. The case with four matching titles shows the cap:
  // the ticket signal is the one lost.
  const std::vector<Case> cases = {
      {{"Re: Invoice 332 - Gmail"}, {"email: Re: Invoice 332"}},
      {{"Inbox (12) - Gmail"}, {"12 unread"}},
      {{"Recibidos (3) - Correo"}, {"3 unread"}},
      {{"5 unread messages", "Inbox (9)"}, {"5 unread"}},
      {{"(99999999999999999999) unread", "99999999999999999999 unread", "INBOX (007)"},
       {"7 unread"}},                                   // too big: the scan goes on
      {{"\u0661\u0662 unread", "inbox (\u0663)"}, {}},  // other digit systems are no count
      {{"Nuevos elementos - CRM", "Support ticket #4"}, {"new items waiting", "open ticket queue"}},
      {{"Fwd: contract - Gmail", "Inbox (2)", "acme-leads", "ticket 9"},
       {"email: Fwd: contract", "2 unread", "new items waiting"}},
      {{}, {}},
      {{"", "   "}, {}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& t : c.titles) label += "[" + t + "]";
    EXPECT_EQ(DayBrief::attentionSignals(c.titles), c.signals) << label;
  }
  // Both lists open with a bare inbox title, which is skipped as a listing, so the result rests on
  // the second title.
  EXPECT_EQ(DayBrief::actionEmailSubject({"Inbox - Gmail", "Signed lease - Gmail"}),
            std::nullopt);  // "sign " needs its blank after the word
  EXPECT_EQ(DayBrief::actionEmailSubject({"Inbox - Gmail", "Please sign now - Gmail"}),
            std::optional<std::string>("Please sign now"));
  // Long and hostile titles stay bounded and never throw.
  const std::string huge = std::string(100'000, '(') + "inbox (" + std::string(5000, '1');
  EXPECT_NO_THROW(DayBrief::attentionSignals({huge, "\xC3\x28 invalid - Gmail"}));
}

TEST(DayBrief, DaysSince) {
  struct Case {
    std::string start, reference;
    std::int64_t days;
  };
  // Calendar days count, not hours: 23:59 on the 1st to the 3rd is 2. The fifth case shows that a
  // reference with a time part is refused, and the sixth that a well-formed but impossible date is
  // too.
  const std::vector<Case> cases = {
      {"2025-03-01T23:59:00Z", "2025-03-03", 2},
      {"2025-03-03T00:00:00Z", "2025-03-01", 0},
      {"2025-03-01T00:00:00Z", "", 0},
      {"garbage", "2025-03-03", 0},
      {"2025-03-01", "2025-03-03T00:00:00Z", 0},
      {"2025-02-30T00:00:00Z", "2025-03-03", 0},
      {"../x", "2025-03-03", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayBrief::daysSince(c.start, c.reference), c.days) << c.start << " " << c.reference;
}

TEST(DayBrief, RollupCountsSurfacesSpansAndSilence) {
  // The latest run is listed first, so the span is right only if the rollup sorts. "Plan" is seen
  // four times under three different titles; "Mail" and "Deck" tie at two and "Mail" wins by its
  // 09:10 start; "Notes" comes fourth and is cut. The runs of "two" have no title or an empty one,
  // so it shows two touches and no surfaces.
  const std::vector<Observation> runs = {
      run("2025-03-03T16:45:00Z", "one", "Plan - Docs"),
      run("2025-03-03T09:10:00Z", "one", "Mail - x"),
      run("2025-03-03T10:00:00Z", "one", "Plan | y"),
      run("2025-03-03T11:00:00Z", "one", "Deck"),
      run("2025-03-03T12:00:00Z", "one", "Mail"),
      run("2025-03-03T13:00:00Z", "one", "Plan"),
      run("2025-03-03T14:00:00Z", "one", "Deck"),
      run("2025-03-03T15:00:00Z", "one", "Plan"),
      run("2025-03-03T15:30:00Z", "one", "Notes"),
      run("2025-03-01T09:00:00Z", "two"),
      run("2025-03-02T09:00:00Z", "two", ""),
      run("2025-03-03T09:00:00Z", std::nullopt, "unfiled"),
  };
  const auto lines = DayBrief::rollup(runs, "2025-03-04", none);
  // The checks below index both lines, so a wrong size has to end the test here.
  ASSERT_EQ(lines.size(), 2u);
  // "two" has been quiet for two days: not routine, so it leads.
  EXPECT_EQ(lines[0], (Line{"two", 2, {}, "2025-03-01 \u2192 2025-03-02", {}, {}, {}, 2}));
  EXPECT_EQ(lines[1],
            (Line{"one", 9, {"Plan", "Mail", "Deck"}, "09:10\u201316:45", {}, {}, {}, 1}));
  const auto single = DayBrief::rollup({run("2025-03-03T09:10:00Z", "one")}, "2025-03-03", none);
  EXPECT_EQ(single[0].when, "09:10\u201309:10");
  EXPECT_TRUE(DayBrief::rollup({run("2025-03-03T09:10:00Z", std::nullopt)}, "x", none).empty());
}

TEST(DayBrief, PrioritizeOrdersNeedsBeforeRoutine) {
  // "zeta" and "beta" are both owed, and 99 silent days beat 5. "gamma" has just a signal, so it
  // follows them but still precedes the routine lines. Among those, one silent day puts "omega"
  // before the busier "delta", and "alpha" and "bravo" differ by id alone.
  const Line unseen = DayBrief::owedButUnseen("zeta", {}, {"contract"});
  const Line owed{"beta", 3, {}, "", {"deck"}, {}, {}, 5};
  const Line signalled{"gamma", 3, {}, "", {}, {}, {"5 unread"}, 0};
  const Line busy{"delta", 9, {}, "", {}, {}, {}, 0};
  const Line quietA{"alpha", 2, {}, "", {}, {}, {}, 0};
  const Line quietB{"bravo", 2, {}, "", {}, {}, {}, 0};
  const Line silentOne{"omega", 1, {}, "", {}, {}, {}, 1};
  const auto ordered =
      DayBrief::prioritize({quietB, busy, signalled, owed, quietA, unseen, silentOne});
  std::vector<std::string> spaces;
  for (const auto& l : ordered) spaces.push_back(l.space);
  EXPECT_EQ(spaces, (std::vector<std::string>{"zeta", "beta", "gamma", "omega", "delta", "alpha",
                                              "bravo"}));
}

TEST(DayBrief, FormatsTheBrief) {
  // format prints lines in the order received and does not sort them. One silent day adds no
  // "quiet" line, and the untouched company adds nothing to the filed total, which stays at 3.
  const std::vector<Line> lines = {
      DayBrief::owedButUnseen("two", {}, {"signed contract"}),
      {"one",
       3,
       {"Q3 plan", "Inbox"},
       "09:10\u201316:45",
       {"send deck"},
       {},
       {"email: Re: Invoice 332"},
       1},
  };
  EXPECT_EQ(DayBrief::format(lines, "2025-03-03", 2, name),
            "# Today \u00B7 2025-03-03\n"
            "\n"
            "Space Two \u2014 not touched recently\n"
            "  \u23F3 waiting on: signed contract\n"
            "\n"
            "Space One \u2014 3 touches \u00B7 09:10\u201316:45\n"
            "  \u2192 email: Re: Invoice 332\n"
            "  \u26A0 you owe: send deck\n"
            "  Q3 plan \u00B7 Inbox\n"
            "\n"
            "\u2014 2 companies \u00B7 3 filed \u00B7 2 unfiled\n");
  // Two silent days are the smallest number that prints the "quiet" line; the single touch and
  // company check the singular forms.
  const Line quiet{"one", 1, {}, "09:00\u201309:00", {}, {}, {}, 2};
  EXPECT_EQ(DayBrief::format({quiet}, "d", 0, name),
            "# Today \u00B7 d\n\nSpace One \u2014 1 touch \u00B7 09:00\u201309:00\n"
            "  \u2192 quiet 2 days\n\n\u2014 1 company \u00B7 1 filed \u00B7 0 unfiled\n");
  // A single unfiled run yields no company line, so the hint appears and the totals are left out.
  EXPECT_EQ(DayBrief::render({run("2025-03-03T09:00:00Z", std::nullopt)}, "2025-03-03",
                             "2025-03-03", name, none),
            "# Today \u00B7 2025-03-03\n\nNothing filed to a company yet. Track a recurring "
            "thread with `lumo track` and it lands here.");
}

}  // namespace
}  // namespace lumo
