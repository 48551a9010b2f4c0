/*
 * Checks the resolver's decisions together with the outcome, note, scores and reasons it records.
 * A table covers the rules one situation per row, and separate tests cover path entries, recorded
 * reasons, letters beyond ASCII, extreme weights and a run of frames. Small builders make spaces
 * and frames in which only the signals under test are filled in. Decisions are compared with ==,
 * confidence included, so an expected score must be the very double the resolver computes and not
 * just a close one.
 */
#include "kit/spaces/SpaceResolver.hpp"

#include <gtest/gtest.h>
#include <cstdio>

namespace lumo {
namespace {

// The table relies on both lists: a frame from the blocked app is suppressed although its domain
// matches, and "2fa" stops the title "Acme 2FA setup" despite the different letter case.
const PerceptionPolicy kPolicy{{"org.keepassxc.KeePassXC"}, {"password", "2fa"}};
// Binding at namespace scope works because defaultConfig() builds its static object on the first
// call, whichever source file is initialised first.
const ResolverConfig& kConfig = ResolverConfig::defaultConfig();

SpaceSignals space(std::string id, double weight = 1.0) {
  // The four signal lists start empty, so such a space can't score until a test fills one of them.
  return SpaceSignals{std::move(id), {}, {}, {}, {}, weight};
}
SpaceSignals withDomain(std::string id, std::string domain, double weight = 1.0) {
  auto s = space(std::move(id), weight);
  s.domains = {std::move(domain)};
  return s;
}
SpaceSignals withTitle(std::string id, std::string fragment, double weight = 1.0) {
  auto s = space(std::move(id), weight);
  s.titleSubstrings = {std::move(fragment)};
  return s;
}

SignalFrame frame(std::optional<std::string> title,
                  std::optional<std::string> domain = std::nullopt,
                  std::optional<std::string> path = std::nullopt,
                  std::optional<std::string> text = std::nullopt,
                  std::string app = "org.mozilla.firefox") {
  // The parameters are ordered by how often tests set them, with the app last, while SignalFrame
  // takes the app first. The default app isn't on kPolicy's list, so a plain frame gets through
  // unless its title holds a sensitive word.
  return SignalFrame{std::move(app),    "App",           std::move(title),
                     std::move(domain), std::move(path), std::move(text)};
}

// One row of the table; the name is printed when an expectation fails, since all rows share one
// loop.
struct Case {
  std::string name;
  std::vector<SpaceSignals> signals;
  SignalFrame frame;
  SwitchDecision prior;
  SwitchDecision expected;
  std::string outcome;
  std::optional<std::string> note;
};

TEST(SpaceResolver, DecidesByTheRulesInOrder) {
  const auto cold = SwitchDecision::coldStart();
  // Weights such as 0.55 / 0.65 are chosen backwards from the score wanted: times the title value
  // 0.65 they give about 0.55. In the row "exactly current plus hysteresis", 0.65 + 0.2 in doubles
  // comes out a hair above 0.85, so a challenger at 0.85 still counts as less and the current
  // space holds. Regrouping that sum in the resolver could flip the row.
  const std::vector<Case> cases = {
      {"blocked app wins over a matching domain",
       {withDomain("acme", "acme.com")},
       frame("Vault", "acme.com", std::nullopt, std::nullopt, "org.keepassxc.KeePassXC"),
       cold,
       SwitchDecision::suppressed("blocked app"),
       "suppressed",
       "blocked app"},
      {"sensitive title",
       {withTitle("acme", "Acme")},
       frame("Acme 2FA setup"),
       cold,
       SwitchDecision::suppressed("sensitive title"),
       "suppressed",
       "sensitive title"},
      {"no spaces", {}, frame("Anything"), cold, cold, "cold", "no space matched any signal"},
      {"domain in another letter case",
       {withDomain("acme", "Acme.COM")},
       frame("x", "acme.com"),
       cold,
       SwitchDecision::switchTo("acme", 1.0),
       "switch",
       "only candidate"},
      {"sub-domain does not match",
       {withDomain("acme", "acme.com")},
       frame("x", "mail.acme.com"),
       cold,
       cold,
       "cold",
       "no space matched any signal"},
      {"longer host does not match",
       {withDomain("acme", "acme.com")},
       frame("x", "acme.com.mx"),
       cold,
       cold,
       "cold",
       "no space matched any signal"},
      {"title fragment alone switches",
       {withTitle("acme", "ACME")},
       frame("Acme roadmap"),
       cold,
       SwitchDecision::switchTo("acme", 0.65),
       "switch",
       "only candidate"},
      {"empty title fragment never matches",
       {withTitle("acme", "")},
       frame("Acme roadmap"),
       cold,
       cold,
       "cold",
       "no space matched any signal"},
      {"domain plus title scores 1.1",
       {[] {
         auto s = withDomain("acme", "acme.com");
         // The second hit adds 0.1 to the domain's 1.0, which shows that scores are not capped at
         // 1.
         s.titleSubstrings = {"Roadmap"};
         return s;
       }()},
       frame("Roadmap", "acme.com"),
       cold,
       SwitchDecision::switchTo("acme", 1.1),
       "switch",
       "only candidate"},
      {"person name alone is below the floor",
       {[] {
         auto s = space("acme");
         // The name is found whatever its letter case, but 0.55 stays under the floor of 0.6. The
         // space still appears in the note because it did score.
         s.people = {"Ana Ruiz"};
         return s;
       }()},
       frame("Chat with ana ruiz"),
       cold,
       cold,
       "cold",
       "top acme=0.55 below switchFloor 0.60"},
      {"an address in the window text switches",
       {[] {
         auto s = space("acme");
         // The "@" lifts the entry from 0.55 to 0.85, enough to switch. The blank entry must add
         // nothing: counted as a second hit, it would raise the score to 0.95 and fail the row.
         s.people = {"", "ana@acme.com"};
         return s;
       }()},
       frame("Inbox", std::nullopt, std::nullopt, "From: Ana <ANA@acme.com>"),
       cold,
       SwitchDecision::switchTo("acme", 0.85),
       "switch",
       "only candidate"},
      {"close scores are ambiguous even when the best is the prior",
       {withTitle("a", "Alpha"), withTitle("b", "Beta", 0.55 / 0.65)},
       frame("Alpha Beta"),
       SwitchDecision::switchTo("a", 0.9),
       SwitchDecision::ambiguous({"a", "b"}),
       "ambiguous",
       "too close: a=0.65 vs b=0.55 (margin 0.10 < 0.15)"},
      {"ambiguous below the switch floor",
       {withDomain("a", "a.com", 0.55), withTitle("b", "Beta", 0.45 / 0.65)},
       frame("Beta", "a.com"),
       cold,
       SwitchDecision::ambiguous({"a", "b"}),
       "ambiguous",
       "too close: a=0.55 vs b=0.45 (margin 0.10 < 0.15)"},
      {"both below the ask floor",
       {withDomain("a", "a.com", 0.45), withTitle("b", "Beta", 0.40 / 0.65)},
       frame("Beta", "a.com"),
       cold,
       cold,
       "cold",
       "top a=0.45 below switchFloor 0.60"},
      {"equal scores order by id",
       {withTitle("zeta", "Deck"), withTitle("alpha", "Deck")},
       frame("Deck"),
       cold,
       SwitchDecision::ambiguous({"alpha", "zeta"}),
       "ambiguous",
       "too close: alpha=0.65 vs zeta=0.65 (margin 0.00 < 0.15)"},
      {"already in the best space",
       {withTitle("a", "Alpha")},
       frame("Alpha"),
       SwitchDecision::stay("a"),
       SwitchDecision::stay("a"),
       "stay",
       "already in a"},
      {"hysteresis holds the current space",
       {withTitle("a", "Alpha"), withDomain("b", "b.com", 0.82)},
       frame("Alpha", "b.com"),
       SwitchDecision::switchTo("a", 0.65),
       SwitchDecision::stay("a"),
       "stay",
       "hysteresis: b=0.82 didn't clear a=0.65+0.20"},
      {"exactly current plus hysteresis in doubles still holds",
       {withTitle("a", "Alpha"), withDomain("b", "b.com", 0.85)},
       frame("Alpha", "b.com"),
       SwitchDecision::switchTo("a", 0.65),
       SwitchDecision::stay("a"),
       "stay",
       "hysteresis: b=0.85 didn't clear a=0.65+0.20"},
      {"a clear winner beats the current space",
       {withTitle("a", "Alpha"), withDomain("b", "b.com")},
       frame("Alpha", "b.com"),
       SwitchDecision::switchTo("a", 0.65),
       SwitchDecision::switchTo("b", 1.0),
       "switch",
       "beat a=0.65"},
      {"a current space that does not score counts as 0",
       {withTitle("a", "Alpha"), withTitle("b", "Beta")},
       frame("Beta"),
       SwitchDecision::switchTo("a", 0.65),
       SwitchDecision::switchTo("b", 0.65),
       "switch",
       "only candidate"},
      {"stay without a space is no prior",
       {withTitle("b", "Beta")},
       frame("Beta"),
       SwitchDecision::stay(std::nullopt),
       SwitchDecision::switchTo("b", 0.65),
       "switch",
       "only candidate"},
  };
  for (const auto& c : cases) {
    auto [decision, trace] = SpaceResolver::resolveTraced(c.frame, c.signals, c.prior, kPolicy,
                                                          kConfig, "2026-07-06T09:00:00Z");
    EXPECT_EQ(decision, c.expected) << c.name;
    // Outcome and note are checked apart from the decision because several rules share one
    // verdict: a cold start can mean no match or a score under the floor, and only the note tells
    // them apart.
    EXPECT_EQ(trace.outcome, c.outcome) << c.name;
    EXPECT_EQ(trace.note, c.note) << c.name;
    EXPECT_EQ(trace.at, "2026-07-06T09:00:00Z") << c.name;
    // The untraced call must reach the same decision from the same input.
    EXPECT_EQ(SpaceResolver::resolve(c.frame, c.signals, c.prior, kPolicy, kConfig), c.expected)
        << c.name;
    if (c.outcome == "suppressed") {
      // Empty scores show that the policy check returned before any space was scored.
      EXPECT_TRUE(trace.scores.empty()) << c.name;
    }
  }
}

TEST(SpaceResolver, PathEntriesMatchWithoutTheirAsterisks) {
  auto s = space("acme");
  // "*" and "" are both empty once the asterisks are gone, so they must not hit. The third entry
  // becomes "/users/op/clients/acme" after folding and is found inside the frame's path; the
  // fourth isn't. One hit gives 0.9, while counting the two blanks would give 1.1.
  s.pathGlobs = {"*", "", "/Users/op/Clients/Acme*", "~/[x]?"};
  const auto f = frame("notes.md", std::nullopt, "/users/OP/clients/acme/notes.md");
  auto [decision, trace] =
      SpaceResolver::resolveTraced(f, {s}, SwitchDecision::coldStart(), kPolicy, kConfig);
  EXPECT_EQ(decision, SwitchDecision::switchTo("acme", 0.9));
  ASSERT_EQ(trace.scores.size(), 1u);
  // The reason quotes the entry as configured, asterisk and capitals included, not the folded text
  // that was compared.
  EXPECT_EQ(trace.scores[0].reasons,
            (std::vector<MatchReason>{{"path", "/Users/op/Clients/Acme*", 0.9}}));
  // No time was passed, and the trace turns that into an empty string.
  EXPECT_EQ(trace.at, "");
  EXPECT_EQ(trace.path, f.filePath);

  // "~", "[x]" and "?" have no special meaning: the entry hits only because the path contains
  // those very characters.
  const auto literal = frame("x", std::nullopt, "/home/op/~/[x]?/a.txt");
  EXPECT_EQ(SpaceResolver::resolve(literal, {s}, SwitchDecision::coldStart(), kPolicy, kConfig),
            SwitchDecision::switchTo("acme", 0.9));
}

TEST(SpaceResolver, ReasonsAndScoresAreRecorded) {
  // The weight halves only the best hit, the domain's 1.0. The person and the two title fragments
  // then add 0.1 each in full, for a total of about 0.8.
  auto a = space("acme", 0.5);
  a.domains = {"acme.com"};
  a.people = {"Ana"};
  a.titleSubstrings = {"Q3", "deck"};
  const auto f = frame("Q3 deck for Ana", "acme.com");
  auto [decision, trace] = SpaceResolver::resolveTraced(
      f, {a, withTitle("b", "deck", 0.1)}, SwitchDecision::coldStart(), kPolicy, kConfig);
  ASSERT_EQ(trace.scores.size(), 2u);
  EXPECT_EQ(trace.scores[0].spaceID, "acme");
  EXPECT_DOUBLE_EQ(trace.scores[0].score, 0.5 * 1.0 + 0.1 * 3);
  // Reasons come in the order domain, path, person, title, and within one kind in the order of the
  // space's list, so this comparison depends on the order of the scoring loops.
  EXPECT_EQ(trace.scores[0].reasons, (std::vector<MatchReason>{{"domain", "acme.com", 1.0},
                                                               {"person", "Ana", 0.55},
                                                               {"title", "Q3", 0.65},
                                                               {"title", "deck", 0.65}}));
  EXPECT_EQ(decision, SwitchDecision::switchTo("acme", trace.scores[0].score));
  // The runner-up scores 0.1 * 0.65 = 0.065, which the note rounds to two decimals.
  EXPECT_EQ(trace.note, "beat b=0.07");

  // A space with weight 0 still scores 0.1 per extra hit.
  auto zero = withTitle("z", "deck", 0);
  // The second fragment is what keeps this space in the list: one hit at weight 0 would score 0
  // and be dropped.
  zero.titleSubstrings.push_back("Q3");
  auto [_, zeroTrace] =
      SpaceResolver::resolveTraced(f, {zero}, SwitchDecision::coldStart(), kPolicy, kConfig);
  ASSERT_EQ(zeroTrace.scores.size(), 1u);
  EXPECT_DOUBLE_EQ(zeroTrace.scores[0].score, 0.1);
}

TEST(SpaceResolver, CaseInsensitiveBeyondAscii) {
  // Lower-casing alone would leave one accented letter here and a letter plus combining mark in
  // the title, which differ as bytes. Normalising both sides after lower-casing makes the
  // substring search succeed.
  const auto s = withTitle("cafe", "CAFÉ NOIR");
  // Decomposed e + combining acute in the title, lower case.
  const auto f = frame("menu at cafe\u0301 noir");
  EXPECT_EQ(SpaceResolver::resolve(f, {s}, SwitchDecision::coldStart(), kPolicy, kConfig),
            SwitchDecision::switchTo("cafe", 0.65));
}

TEST(SpaceResolver, HandEditedExtremeWeightsPrintInFull) {
  // signals.json is edited by hand: a weight of 1e300 is a valid number and its notes
  // and summary line must still print it, all digits and two decimals.
  const auto printed = [](double v) {
    // The largest double has 309 digits before the point; with the point, two decimals and the
    // terminator that is 313 characters, so the buffer is large enough.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return std::string(buffer);
  };
  // The second value is the largest finite double. Multiplying by 0.65 keeps the score finite, and
  // the rival at half the weight is far outside the ambiguity margin.
  for (const double weight : {1e300, 1.7976931348623157e308}) {
    const auto f = frame("Acme roadmap");
    auto [decision, trace] = SpaceResolver::resolveTraced(
        f, {withTitle("acme", "Acme", weight), withTitle("b", "roadmap", weight / 2)},
        SwitchDecision::coldStart(), kPolicy, kConfig);
    const double t = weight * 0.65;
    EXPECT_EQ(decision, SwitchDecision::switchTo("acme", t));
    // The product is formed in the resolver's order, halved weight first and then times 0.65, so
    // that both sides round alike.
    EXPECT_EQ(trace.note, "beat b=" + printed(weight / 2 * 0.65));
    EXPECT_TRUE(trace.oneLine().ends_with("→ acme (" + printed(t) + ")")) << trace.oneLine();
  }
}

TEST(SpaceResolver, FollowsTheOperatorAcrossFrames) {
  const std::vector<SpaceSignals> signals = {withDomain("acme", "acme.com"),
                                             withTitle("globex", "Globex")};
  SwitchDecision prior = SwitchDecision::coldStart();
  const std::vector<std::pair<SignalFrame, SwitchDecision>> steps = {
      {frame("Dashboard", "acme.com"), SwitchDecision::switchTo("acme", 1.0)},
      {frame("Globex contract.pdf"), SwitchDecision::switchTo("globex", 0.65)},
      {frame("Dashboard", "acme.com"), SwitchDecision::switchTo("acme", 1.0)},
  };
  for (const auto& [f, expected] : steps) {
    // Each decision becomes the next prior. Both later frames match only the other space, so the
    // current one counts as 0 and 0.65 or 1.0 easily clears the hysteresis of 0.2.
    prior = SpaceResolver::resolve(f, signals, prior, kPolicy, kConfig);
    EXPECT_EQ(prior, expected);
  }
  EXPECT_EQ(SpaceResolver::currentSpace(prior), "acme");
  // An ambiguous decision names candidates but no current space, so used as a prior it gives
  // neither of them any hold over the next frame. A stay without an id behaves the same way.
  EXPECT_EQ(SpaceResolver::currentSpace(SwitchDecision::ambiguous({"a", "b"})), std::nullopt);
  EXPECT_EQ(SpaceResolver::currentSpace(SwitchDecision::stay(std::nullopt)), std::nullopt);
}

}  // namespace
}  // namespace lumo
