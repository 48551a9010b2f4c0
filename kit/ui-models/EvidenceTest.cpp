/*
 * Checks how evidence is chosen for commitments, from the plain matching rule up to a whole index
 * built from files in a temporary folder. The indexed resolver is compared with plainRule, a
 * direct scan, on generated days full of ties. The lookup tests write a journal, commitments and
 * call files first, then read them back through EvidenceLookup and count how many days and call
 * files it touched. Tests that turn instants into local days pin the time zone, since the expected
 * days depend on it.
 */
#include "kit/ui-models/Evidence.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace lumo {
namespace {

// Builds a run in which just the time, space and text vary. The fixed app, name and title reappear
// in the citation expected further down.
Observation seen(const std::string& at, const std::optional<std::string>& space,
                 const std::optional<std::string>& text) {
  Observation o;
  o.at = o.until = at;
  o.space = space;
  o.app = "org.gnome.Evolution";
  o.appName = "Evolution";
  o.title = "Inbox";
  o.text = text;
  return o;
}

TEST(EvidenceJump, SelftestPasses) {
  int checks = 0;
  runEvidenceJumpSelftest([&](const std::string& d, bool passed) {
    ++checks;
    EXPECT_TRUE(passed) << d;
  });
  // Guards against the self-test skipping checks, since a check that never ran could not fail
  // above.
  EXPECT_EQ(checks, 6);
}

TEST(EvidenceResolver, MostSharedWordsThenLaterTimeThenInputOrder) {
  // The third run shares as many words and is later, but belongs to another space. The last two
  // are the latest of all, yet have no text to quote, so neither may win even when nothing
  // matches.
  const std::vector<Observation> day = {
      seen("2026-07-16T09:00:00Z", "acme", "I'll send the signed contract to Ana"),
      seen("2026-07-16T11:00:00Z", "acme", "lunch menu"),
      seen("2026-07-16T10:00:00Z", "blue", "send the signed contract to Ana today"),
      seen("2026-07-16T12:00:00Z", "acme", ""),
      seen("2026-07-16T13:00:00Z", "acme", std::nullopt),
  };
  // The 09:00 run wins over the 11:00 one because shared words count before time; word order and
  // capitals make no difference.
  const auto best = EvidenceResolver::resolve("acme", "Send Ana the signed contract", day);
  ASSERT_TRUE(best);
  EXPECT_EQ(*best,
            (JournalCitation{"I'll send the signed contract to Ana", "Evolution",
                             "2026-07-16T09:00:00Z", "acme", "org.gnome.Evolution", "Inbox"}));
  // No shared word: the latest with text in the space; no words at all: likewise.
  EXPECT_EQ(EvidenceResolver::resolve("acme", "water the plants", day)->quote, "lunch menu");
  // These words are expected to normalise to nothing that matches, so the choice falls back to
  // time: 11:00 beats 09:00.
  EXPECT_EQ(EvidenceResolver::resolve("acme", "by tomorrow", day)->quote, "lunch menu");
  // With no run in the space there is nothing to fall back on, so the result is empty rather than
  // a run from elsewhere.
  EXPECT_FALSE(EvidenceResolver::resolve("gone", "send contract", day));
  // Equal score and equal time: the first.
  const std::vector<Observation> tie = {seen("2026-07-16T09:00:00Z", "acme", "contract one"),
                                        seen("2026-07-16T09:00:00Z", "acme", "contract two")};
  EXPECT_EQ(EvidenceResolver::resolve("acme", "contract", tie)->quote, "contract one");
}

// The rule stated plainly, over the runs in input order, to hold the indexed resolver to.
std::optional<std::string> plainRule(const std::string& space, const std::string& description,
                                     const std::vector<Observation>& observations) {
  const auto wanted = CommitmentDedup::normalize(description);
  const Observation* chosen = nullptr;
  std::size_t best = 0;
  for (const auto& o : observations) {
    if (o.space != space || !o.text || o.text->empty()) continue;
    std::size_t score = 0;
    // Adds 1 for a word that is wanted and 0 for one that is not, which is the same score bestRun
    // reaches through its postings.
    for (const auto& t : CommitmentDedup::normalize(*o.text)) score += wanted.count(t);
    // Scanning in input order with strict comparisons leaves the earlier run in place on a full
    // tie.
    if (!chosen || score > best || (score == best && chosen->at < o.at)) {
      chosen = &o;
      best = score;
    }
  }
  if (!chosen) return std::nullopt;
  // The title is part of the result because text and time often coincide in crowdedDay; without
  // it, picking the wrong run of a tie would go unnoticed.
  return *chosen->text + " @" + chosen->at + " #" + *chosen->title;
}

// Days of runs from a few words and a few times, so scores and times tie often.
std::vector<Observation> crowdedDay(const std::string& day, unsigned seed) {
  static const std::vector<std::string> words = {"send", "contract", "Ana", "deck",   "renew",
                                                 "the",  "domain",   "by",  "Friday", "q3"};
  std::vector<Observation> out;
  for (int i = 0; i < 120; ++i) {
    // Unsigned arithmetic wraps by definition, so a given seed yields the same day on each run and
    // a failure can be repeated.
    seed = seed * 1103515245u + 12345u;
    std::string text;
    // Takes 0 to 4 words. With 0 the text is present but empty, a case both rules must skip.
    for (unsigned w = 0; w < (seed >> 8) % 5; ++w)
      text += words[(seed >> (10 + 2 * w)) % words.size()] + " ";
    const char* spaces[] = {"acme", "blue", nullptr};
    // Hours run from 00 to 02, so 120 runs share three times. A third of the space choices is
    // null. For the text, seed >> 28 lies in 0 to 15 and 0, 7 and 14 leave no remainder, so those
    // three values give a run without text.
    auto o = seen(day + "T0" + std::to_string((seed >> 20) % 3) + ":00:00Z",
                  spaces[(seed >> 24) % 3] ? std::optional<std::string>(spaces[(seed >> 24) % 3])
                                           : std::nullopt,
                  (seed >> 28) % 7 ? std::optional<std::string>(text) : std::nullopt);
    // Unique per run, as it joins the day and the position, so it tells tied runs apart.
    o.title = day + "/" + std::to_string(i);
    out.push_back(o);
  }
  return out;
}

// Holds both ways in to the same rule: resolve on one in-memory day, and citationFor on two days
// read back from the journal.
TEST(EvidenceResolver, IndexedLookupKeepsThePlainRule) {
  test::TempDir dir;
  Workspace workspace(dir.path());
  DayJournal journal(workspace, std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7)));
  const std::vector<std::string> days = {"2026-07-15", "2026-07-16", "2026-07-17"};
  std::map<std::string, std::vector<Observation>> byDay;
  for (std::size_t d = 0; d < days.size(); ++d) {
    byDay[days[d]] = crowdedDay(days[d], 40 + static_cast<unsigned>(d));
    // The same runs go to the journal in the same order, because input order settles ties and must
    // match on both sides.
    for (const auto& o : byDay[days[d]]) journal.append(o, days[d]);
  }
  // Writes a citation in the form plainRule returns, so the two can be compared as strings.
  const auto shown = [](const std::optional<JournalCitation>& c) -> std::optional<std::string> {
    if (!c) return std::nullopt;
    return c->quote + " @" + c->at + " #" + *c->windowTitle;
  };
  EvidenceLookup lookup(workspace, journal, "2026-07-17", nullptr);
  for (const std::string space : {"acme", "blue", "gone"}) {
    // Covers several shared words, a single one, none, and an empty description.
    for (const std::string description :
         {"Send Ana the contract", "renew the domain by Friday", "deck", "nothing shared", ""}) {
      for (const auto& day : days)
        EXPECT_EQ(shown(EvidenceResolver::resolve(space, description, byDay[day])),
                  plainRule(space, description, byDay[day]))
            << space << " / " << description << " / " << day;
      // The journal day and today, read through the lookup, in day order.
      auto both = byDay["2026-07-15"];
      // Appended in ascending day order, the order in which the lookup walks its set of days;
      // otherwise equal runs could resolve differently.
      both.insert(both.end(), byDay["2026-07-17"].begin(), byDay["2026-07-17"].end());
      EXPECT_EQ(shown(lookup.citationFor(space, description, "journal:2026-07-15", std::nullopt)),
                plainRule(space, description, both))
          << space << " / " << description;
    }
  }
  // Three spaces times five descriptions make 15 lookups over the same two days. The 16th is in
  // the journal too, but was never asked for.
  EXPECT_EQ(lookup.daysRead(), 2);
}

TEST(CitationDays, JournalDayObservedDayAndToday) {
  // Seven hours behind UTC in July, so a UTC date and a local date can differ.
  test::ScopedTimeZone zone("America/Los_Angeles");
  struct Case {
    std::string source;
    std::optional<std::string> observedAt;
    std::set<std::string> days;
  };
  // In the first case 03:00 UTC on the 16th is 20:00 on the 15th, which gives three different
  // days. The next three add nothing to today: a source that is no journal with a time that does
  // not parse, a path, and a date that does not exist. The last has an empty day key, and its
  // fractional second is expected not to parse, or the 16th would appear.
  const std::vector<Case> cases = {
      {"journal:2026-07-14", "2026-07-16T03:00:00Z", {"2026-07-14", "2026-07-15", "2026-07-17"}},
      {"capture:org.mozilla.firefox", "yesterday", {"2026-07-17"}},
      {"journal:../../x", std::nullopt, {"2026-07-17"}},
      {"journal:2026-02-30", std::nullopt, {"2026-07-17"}},
      {"journal:", "2026-07-16T12:00:00.5Z", {"2026-07-17"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(citationDays(c.source, c.observedAt, "2026-07-17"), c.days) << c.source;
}

TEST(EvidenceLookup, ReadsEachDayOnceAndIndexesEveryCommitment) {
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  auto codec = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7));
  DayJournal journal(workspace, codec);
  journal.append(seen("2026-07-16T09:00:00Z", "acme", "I'll send the deck to Ana"), "2026-07-16");
  journal.append(seen("2026-07-16T10:00:00Z", "acme", "renew the domain before Friday"),
                 "2026-07-16");
  // `domain` keeps observedAt unset, so its quote has to be found through the journal day in
  // sourceFile alone.
  StoredCommitment deck, domain;
  deck.description = "Send Ana the deck";
  deck.direction = domain.direction = "i_owe";
  deck.sourceFile = domain.sourceFile = "journal:2026-07-16";
  deck.observedAt = "2026-07-16T09:00:00Z";
  domain.description = "Renew the domain";
  FileMemoryStore(workspace).replaceCommitments("acme", {deck, domain});

  // Keeps 09:00 UTC on the 16th on that local day, which the "Jul 16" label and the count of days
  // read both rely on.
  test::ScopedTimeZone zone("UTC");
  EvidenceLookup lookup(workspace, journal, "2026-07-17", nullptr);
  const auto index = lookup.index({"acme", "acme", "missing"});
  // The repeated space adds no entries and the missing one is no error, leaving the two stored
  // commitments.
  ASSERT_EQ(index.size(), 2u);
  const auto& e = index.at("acme|Send Ana the deck");
  ASSERT_TRUE(e.citation);
  EXPECT_EQ(e.citation->quote, "I'll send the deck to Ana");
  EXPECT_EQ(e.evidenceAt, "2026-07-16T09:00:00Z");
  EXPECT_EQ(e.provenance, "Jul 16");
  EXPECT_EQ(index.at("acme|Renew the domain").citation->quote, "renew the domain before Friday");
  EXPECT_EQ(lookup.daysRead(), 2);  // the 16th and today, each once

  // A journal read with another key yields nothing to cite (the decoded-day cache is
  // per process, so it is emptied first as a key change would).
  DayJournal::clearDayCache();
  DayJournal wrongKey(workspace, std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 9)));
  EvidenceLookup blind(workspace, wrongKey, "2026-07-17", nullptr);
  // The same request found a quote with the right key, so the empty result comes from the key and
  // not from the wording or the day.
  EXPECT_FALSE(blind.citationFor("acme", "Send Ana the deck", "journal:2026-07-16", std::nullopt));
}

TEST(EvidenceLookup, GivesACallOriginOnlyForACallOnRecord) {
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  const auto history = std::make_shared<CallHistoryStore>(workspace);
  std::filesystem::create_directories(history->dir());
  // The content is a bare "{}": the expected origins come from the file name, its presence and the
  // stored segment.
  for (const char* name : {"2026-07-15T15-04-50Z-acme.json", "acme-notes.json"})
    std::ofstream(history->dir() / name) << "{}";
  // A file beside the history that a hand-edited origin could try to reach.
  std::ofstream(workspace.agentDir() / "outside.json") << "{}";

  struct Case {
    std::string description;
    std::optional<std::string> file;
    std::optional<std::int64_t> segment;
    std::optional<BriefCallOrigin> origin;
  };
  // The first two cases name the same file, with and without a segment. Segment 0 is kept as a
  // real position, not taken for a missing one. In the last five no file of the history can be
  // opened, so no origin is expected.
  const std::vector<Case> cases = {
      {"Send the deck", "2026-07-15T15-04-50Z-acme.json", 3,
       BriefCallOrigin{"2026-07-15T15-04-50Z-acme.json", 3, "Jul 15"}},
      {"Send the deck again", "2026-07-15T15-04-50Z-acme.json", std::nullopt,
       BriefCallOrigin{"2026-07-15T15-04-50Z-acme.json", std::nullopt, "Jul 15"}},
      {"Renew the domain", "acme-notes.json", 0, BriefCallOrigin{"acme-notes.json", 0, "call"}},
      {"Pruned call", "2026-07-01T09-00-00Z-acme.json", 1, std::nullopt},
      {"Outside the history", "../outside.json", 1, std::nullopt},
      {"A path", "a/b", 1, std::nullopt},
      {"Empty name", "", 1, std::nullopt},
      {"Seen on screen", std::nullopt, std::nullopt, std::nullopt},
  };
  std::vector<StoredCommitment> stored;
  for (const auto& c : cases) {
    StoredCommitment s;
    // Descriptions must differ between cases, because the index is keyed by space and description
    // and equal ones would overwrite each other.
    s.description = c.description;
    s.direction = "i_owe";
    s.sourceFile = "call";
    s.originCallFile = c.file;
    s.originSegmentIndex = c.segment;
    stored.push_back(s);
  }
  FileMemoryStore(workspace).replaceCommitments("acme", stored);

  DayJournal journal(workspace, std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7)));
  EvidenceLookup lookup(workspace, journal, "2026-07-17", nullptr, history);
  const auto index = lookup.index({"acme"});
  for (const auto& c : cases)
    EXPECT_EQ(index.at("acme|" + c.description).callOrigin, c.origin) << c.description;
  // Five distinct names were asked about (the empty one never), each once.
  EXPECT_EQ(lookup.callFilesChecked(), 5);

  // Without a call history nothing has a call origin.
  EvidenceLookup noCalls(workspace, journal, "2026-07-17", nullptr);
  EXPECT_FALSE(noCalls.index({"acme"}).at("acme|Send the deck").callOrigin);
}

}  // namespace
}  // namespace lumo
