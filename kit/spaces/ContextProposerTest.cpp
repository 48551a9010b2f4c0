/*
 * Exercises the whole path of a proposed space name: titles are cut into tokens, tokens are
 * counted over unclaimed runs and filtered, and turned-down tokens are kept in a file. The
 * proposer tests build observations in memory and check exact counts, order and session breaks.
 * The store tests work in a temporary folder and compare file bytes, so they also pin the layout
 * on disk. In them each step starts from the file the step before left behind, so the order of the
 * statements matters.
 */
#include "kit/spaces/ContextProposer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/spaces/DismissStore.hpp"
#include "kit/spaces/SignalToken.hpp"

namespace lumo {
namespace {

using Tokens = std::vector<std::string>;

// Fills the Observation by position, so the values must follow its field order; the application's
// name comes before its identifier in the parameters but after it in the aggregate. Without
// `until` the run ends at the moment it starts.
Observation seen(const std::string& at, const std::string& title,
                 const std::string& appName = "Firefox",
                 const std::string& app = "org.mozilla.firefox",
                 std::optional<std::string> until = std::nullopt) {
  return {at, until.value_or(at), std::nullopt, app, appName, title, std::nullopt, 1};
}

// Sets the four thresholds to 1, so a token seen once is enough and only the exclusion rules can
// drop it.
std::vector<ContextProposal> proposeAll(const std::vector<Observation>& observations,
                                        const std::vector<SpaceSignals>& existing = {},
                                        const std::set<std::string>& rejected = {}) {
  return ContextProposer::propose(observations, existing, rejected,
                                  PerceptionPolicy::defaultPolicy(), 1, 1, 1, 1);
}

Tokens tokensOf(const std::vector<ContextProposal>& proposals) {
  Tokens out;
  for (const auto& p : proposals) out.push_back(p.token);
  return out;
}

TEST(ContextProposerTokens, CutsSuffixesAndKeepsOnlyWordsThatCouldNameASpace) {
  struct Case {
    std::string title, app;
    Tokens tokens;
  };
  // Domain names come before words, which is why "quillmar" appears twice for docs.quillmar.com.
  // Length is counted in letters, not bytes: "für" takes four bytes in UTF-8 but is dropped as
  // three letters. A zero-width space parts two words, and a hyphen stays inside a domain name but
  // splits a word, so "my-site" also yields "site".
  const std::vector<Case> cases = {
      {"Q3 plan \u2014 Quillmar - Google Chrome", "Google Chrome", {"plan", "quillmar"}},
      {"docs.quillmar.com/report", "Firefox", {"quillmar", "docs", "quillmar", "report"}},
      {"Budget - Vantry \u2014 Mozilla Firefox", "Firefox", {"budget", "vantry"}},
      {"Ticket board - Chromium", "Chromium", {"ticket", "board"}},
      {"Orion roadmap 2026 v2x lumo", "Files", {"orion", "roadmap"}},
      {"Übersicht für Café Zürich", "Files", {"übersicht", "café", "zürich"}},
      {"Quill\u200Bmarine", "Files", {"quill", "marine"}},
      {"my-site.org ÉCOLE.fr", "Files", {"my-site", "école", "site", "école"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContextProposer::tokens(c.title, c.app), c.tokens) << c.title;
  }
  EXPECT_EQ(ContextProposer::stopWords().size(), 69u);
  // The result is sorted, not in order of appearance: zeta.com stands first in the text but comes
  // second.
  EXPECT_EQ(ContextProposer::domainSLDs("zeta.com and alpha.io"), (Tokens{"alpha", "zeta"}));
  EXPECT_EQ(ContextProposer::domainSLDs("shop.co.uk example.technology 123.com ab.io a.b-c"),
            Tokens{});
  // tokens() sets no upper length and skips bytes that are not UTF-8; the limit of 40 characters
  // belongs to SignalToken::valid.
  EXPECT_EQ(ContextProposer::tokens(std::string(10000, 'x') + " \xff\xfe quillmar", "X"),
            (Tokens{std::string(10000, 'x'), "quillmar"}));
}

TEST(ContextProposer, CountsUnclaimedRunsAcrossAppsTitlesAndSessions) {
  // The 10:24 run is listed before the 10:00 one, so the expected sessions and evidence come out
  // only if the runs are put in time order first.
  std::vector<Observation> runs = {
      seen("2026-06-24T10:24:00Z", "Quillmar budget", "Files", "org.gnome.Nautilus"),
      seen("2026-06-24T10:00:00Z", "Quillmar plan", "Firefox", "org.mozilla.firefox",
           "2026-06-24T10:05:00Z"),
      seen("2026-06-24T11:00:00Z", "Quillmar plan"),
      seen("2026-06-24T11:30:00Z", "Quillmar notes"),
      seen("2026-06-24T12:00:00Z", "Quillmar password reset"),  // sensitive title
      seen("2026-06-24T12:10:00Z", "Quillmar vault", "KeePassXC", "org.keepassxc.KeePassXC"),
      seen("2026-06-24T12:20:00.5Z", "Vantry"),  // a fraction: no session step
  };
  // Were this run counted despite its space, the count would be 5 and its late start would open
  // another session.
  runs.push_back(seen("2026-06-24T13:00:00Z", "Quillmar claimed"));
  runs.back().space = "harbor";
  const auto proposals = proposeAll(runs);
  // Stops the test here when the list is empty, since front() on an empty vector is undefined.
  ASSERT_FALSE(proposals.empty());
  EXPECT_EQ(proposals.front().token, "quillmar");
  EXPECT_EQ(proposals.front().count, 4);
  EXPECT_EQ(proposals.front().sessions, 3);  // 10:05→10:24 stays; 11:00 and 11:30 start anew
  EXPECT_EQ(proposals.front().apps, (Tokens{"Files", "Firefox"}));
  // Four observations give three titles, because "Quillmar plan" was seen twice and is listed
  // once, at its earliest place.
  EXPECT_EQ(proposals.front().evidence,
            (Tokens{"Quillmar plan", "Quillmar budget", "Quillmar notes"}));
  // These words occur only in the run of the blocked application, the sensitive title and the run
  // already held by a space.
  for (const auto& p : proposals) {
    EXPECT_NE(p.token, "vault");
    EXPECT_NE(p.token, "reset");
    EXPECT_NE(p.token, "claimed");
  }
}

TEST(ContextProposer, SessionsBreakAfterNineteenWholeMinutes) {
  const auto sessionsOf = [](const std::string& secondStart) {
    // The first run ends at 10:05, and the gap is measured from that end, not from its start at
    // 10:00.
    auto first = seen("2026-06-24T10:00:00Z", "Quillmar", "Files", "files", "2026-06-24T10:05:00Z");
    return proposeAll({first, seen(secondStart, "Quillmar")}).at(0).sessions;
  };
  // The gap is 19 minutes 59 seconds, which counts as 19 whole minutes and is not more than 19;
  // one second later it is 20.
  EXPECT_EQ(sessionsOf("2026-06-24T10:24:59Z"), 1);
  EXPECT_EQ(sessionsOf("2026-06-24T10:25:00Z"), 2);
  EXPECT_EQ(sessionsOf("2026-06-24T10:01:00Z"), 1);  // overlap
  // The same instant as 10:25:00Z, but a time with a fraction opens no session.
  EXPECT_EQ(sessionsOf("2026-06-24T10:25:00.000Z"), 1);
  EXPECT_EQ(sessionsOf("2026-06-24T12:25:00+02:00"), 2);  // 10:25 in UTC
}

TEST(ContextProposer, KnownRejectedAndInvalidTokensAreNeverProposedAndTiesGoByToken) {
  // The second title is one word of 40 hexadecimal digits: long enough to be a token, yet refused
  // as a signal.
  const std::vector<Observation> runs = {
      seen("2026-06-24T10:00:00Z", "Zulu Alpha Quillmar Vantry Orion"),
      seen("2026-06-24T10:01:00Z", "deadbeefdeadbeefdeadbeefdeadbeefdeadbeef"),
  };
  // The held words differ in case from the title's, so the comparison has to ignore case; the
  // rejected "ORION" checks the same for that set.
  const std::vector<SpaceSignals> existing = {{"q", {"QUILLMAR"}, {}, {}, {}, 1.0},
                                              {"v", {}, {"Vantry"}, {}, {}, 1.0}};
  // Both tokens have one session and one observation, so only the last sort key, the token itself,
  // decides.
  EXPECT_EQ(tokensOf(proposeAll(runs, existing, {"ORION"})), (Tokens{"alpha", "zulu"}));
  const auto strict =
      ContextProposer::propose(runs, {}, {}, PerceptionPolicy::defaultPolicy(), 2, 1, 1, 1);
  EXPECT_TRUE(strict.empty());
  const auto fiveOfOne = std::vector<Observation>(5, seen("2026-06-24T10:00:00Z", "Quillmar"));
  // Five equal runs give a count of 5 with one application, one title and one session. The first
  // two rows show that enough applications or enough title variants will do; {2, 2} meets neither.
  // The last two rows show that sessions and count must each be met. The columns are in a
  // different order from propose()'s parameters.
  for (const auto& [apps, variants, sessions, count, proposed] :
       std::vector<std::tuple<int, int, int, int, bool>>{{1, 9, 1, 5, true},
                                                         {9, 1, 1, 5, true},
                                                         {2, 2, 1, 5, false},
                                                         {1, 1, 2, 5, false},
                                                         {1, 1, 1, 6, false}}) {
    const auto p = ContextProposer::propose(fiveOfOne, {}, {}, PerceptionPolicy::defaultPolicy(),
                                            count, apps, variants, sessions);
    EXPECT_EQ(!p.empty(), proposed) << apps << variants << sessions << count;
  }
}

TEST(ContextProposer, AttributeFollowsTheResolverAndKeepsUnplacedRuns) {
  std::vector<Observation> runs = {seen("2026-06-24T10:10:00Z", "Quillmar budget"),
                                   seen("2026-06-24T10:00:00Z", "Quillmar plan"),
                                   seen("2026-06-24T10:20:00Z", "Recipes", "Files", "files")};
  runs[2].space = "kitchen";
  // Without signals even the order stays as given, though these runs are not sorted by time.
  EXPECT_EQ(ContextProposer::attribute(runs, {}), runs);
  const auto out = ContextProposer::attribute(runs, {{"quillmar", {}, {"Quillmar"}, {}, {}, 1.0}});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].title, "Quillmar plan");
  EXPECT_EQ(out[0].space, "quillmar");
  EXPECT_EQ(out[1].space, "quillmar");
  // The run before it was placed in "quillmar", but that prior alone does not pull in an unrelated
  // title.
  EXPECT_EQ(out[2].space, "kitchen");
}

TEST(SignalToken, ValidTokensAreShortReadableAndNothingTheRedactorMasks) {
  struct Case {
    std::string token;
    bool valid;
  };
  // Length runs from 3 to 40 characters after trimming, and two words pass where three do not.
  // Forty times 'g' passes because 'g' is no hexadecimal digit, while the 40-character string
  // built from a, b, d, e and f is refused.
  const std::vector<Case> cases = {
      {"quillmar", true},
      {"  quill mar \n", true},
      {std::string(40, 'g'), true},
      {"ab", false},
      {std::string(41, 'g'), false},
      {"ann@x.io", false},
      {"123456", false},
      {"a12345", true},
      {"one two three", false},
      {std::string(40, 'a').replace(1, 1, "b").replace(5, 3, "fed"), false},
      {"ab\u0301c", true},  // three characters
  };
  for (const auto& c : cases) EXPECT_EQ(SignalToken::valid(c.token), c.valid) << c.token;
}

TEST(DismissStore, KeepsOneLowerCasedSortedEntryPerToken) {
  test::TempDir tmp;
  const Workspace workspace(tmp.path());
  const DismissStore store(workspace);
  EXPECT_TRUE(store.load().empty());
  store.add("Quillmar");
  store.add("quillmar");
  store.add("Beta");
  store.add("Ärger");
  EXPECT_EQ(store.load(), (std::set<std::string>{"beta", "quillmar", "ärger"}));
  // The set comparison above cannot show the order in the file, so the bytes are compared too.
  EXPECT_EQ(readFile(store.url()), "[\n  \"beta\",\n  \"quillmar\",\n  \"ärger\"\n]");

  // An object is valid JSON but not a list: load() gives nothing, and the next add() moves the
  // file aside before it writes a new one.
  writeFileAtomically(store.url(), R"({"quillmar": true})");
  EXPECT_TRUE(store.load().empty());
  store.add("vantry");
  EXPECT_EQ(store.load(), std::set<std::string>{"vantry"});
  int setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(workspace.agentDir())) {
    if (entry.path().filename().string().starts_with("proposals-dismissed.json.corrupt-")) {
      ++setAside;
      EXPECT_EQ(readFile(entry.path()), R"({"quillmar": true})");
    }
  }
  EXPECT_EQ(setAside, 1);
}

TEST(DismissStore, AWriteRemovesTheTemporariesOfKilledWrites) {
  test::TempDir tmp;
  const DismissStore store{Workspace(tmp.path())};
  const auto file = tmp.path() / "agent/proposals-dismissed.json";
  // Imitates a write that was killed halfway. add() clears such files while it holds the lock,
  // when no other writer can own one.
  writeFileAtomically(file.parent_path() / ".proposals-dismissed.json.tmp-killed", "[\"hal");
  store.add("Harbor");
  EXPECT_TRUE(leftoverTemporaries(file).empty());
  EXPECT_EQ(store.load(), std::set<std::string>{"harbor"});
}

TEST(DismissStore, RemovesOneTokenAndLeavesAnUndecodableFileAlone) {
  test::TempDir tmp;
  const DismissStore store{Workspace(tmp.path())};
  EXPECT_FALSE(store.remove("beta"));
  store.add("beta");
  // Shares a prefix with "beta", so the removal below must match whole tokens.
  store.add("beta-old");
  EXPECT_TRUE(store.remove("Beta"));
  EXPECT_FALSE(store.remove("beta"));
  EXPECT_EQ(readFile(store.url()), "[\n  \"beta-old\"\n]");

  // An element that is not a token costs itself: the others still change, and the file
  // is set aside before the write so the element is kept.
  writeFileAtomically(store.url(), R"(["beta", 1, "gamma"])");
  EXPECT_EQ(store.load(), (std::set<std::string>{"beta", "gamma"}));
  EXPECT_TRUE(store.remove("beta"));
  EXPECT_EQ(readFile(store.url()), "[\n  \"gamma\"\n]");
  int asides = 0;
  for (const auto& e : std::filesystem::directory_iterator(store.url().parent_path())) {
    if (e.path().filename().string().starts_with("proposals-dismissed.json.corrupt-")) {
      ++asides;
      EXPECT_EQ(readFile(e.path()), R"(["beta", 1, "gamma"])");
    }
  }
  EXPECT_EQ(asides, 1);

  // A list cut short keeps every whole token before the cut (issue 91: it read as none and
  // refused every change); the cut file is set aside before the write.
  writeFileAtomically(store.url(), R"(["beta", "gamma")");
  EXPECT_EQ(store.load(), (std::set<std::string>{"beta", "gamma"}));
  EXPECT_TRUE(store.remove("beta"));
  EXPECT_EQ(readFile(store.url()), "[\n  \"gamma\"\n]");
  // Counts copies by content rather than by name, because the copy from the previous damage still
  // lies in the same folder.
  asides = 0;
  for (const auto& e : std::filesystem::directory_iterator(store.url().parent_path())) {
    if (readFile(e.path()) == R"(["beta", "gamma")") ++asides;
  }
  EXPECT_EQ(asides, 1);

  // Not a list at all: nothing changes, and the file stays as it is.
  writeFileAtomically(store.url(), R"({"beta": 1})");
  // remove() returns before it sets anything aside when there is no list, unlike add(), which
  // would replace the file.
  EXPECT_FALSE(store.remove("beta"));
  EXPECT_EQ(readFile(store.url()), R"({"beta": 1})");
}

}  // namespace
}  // namespace lumo
