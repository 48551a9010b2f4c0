#include "kit/ui-models/Evidence.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace lumo {
namespace {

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
  EXPECT_EQ(checks, 6);
}

TEST(EvidenceResolver, MostSharedWordsThenLaterTimeThenInputOrder) {
  const std::vector<Observation> day = {
      seen("2026-07-16T09:00:00Z", "acme", "I'll send the signed contract to Ana"),
      seen("2026-07-16T11:00:00Z", "acme", "lunch menu"),
      seen("2026-07-16T10:00:00Z", "blue", "send the signed contract to Ana today"),
      seen("2026-07-16T12:00:00Z", "acme", ""),
      seen("2026-07-16T13:00:00Z", "acme", std::nullopt),
  };
  const auto best = EvidenceResolver::resolve("acme", "Send Ana the signed contract", day);
  ASSERT_TRUE(best);
  EXPECT_EQ(*best,
            (JournalCitation{"I'll send the signed contract to Ana", "Evolution",
                             "2026-07-16T09:00:00Z", "acme", "org.gnome.Evolution", "Inbox"}));
  // No shared word: the latest with text in the space; no words at all: likewise.
  EXPECT_EQ(EvidenceResolver::resolve("acme", "water the plants", day)->quote, "lunch menu");
  EXPECT_EQ(EvidenceResolver::resolve("acme", "by tomorrow", day)->quote, "lunch menu");
  EXPECT_FALSE(EvidenceResolver::resolve("gone", "send contract", day));
  // Equal score and equal time: the first.
  const std::vector<Observation> tie = {seen("2026-07-16T09:00:00Z", "acme", "contract one"),
                                        seen("2026-07-16T09:00:00Z", "acme", "contract two")};
  EXPECT_EQ(EvidenceResolver::resolve("acme", "contract", tie)->quote, "contract one");
}

TEST(CitationDays, JournalDayObservedDayAndToday) {
  test::ScopedTimeZone zone("America/Los_Angeles");
  struct Case {
    std::string source;
    std::optional<std::string> observedAt;
    std::set<std::string> days;
  };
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
  StoredCommitment deck, domain;
  deck.description = "Send Ana the deck";
  deck.direction = domain.direction = "i_owe";
  deck.sourceFile = domain.sourceFile = "journal:2026-07-16";
  deck.observedAt = "2026-07-16T09:00:00Z";
  domain.description = "Renew the domain";
  FileMemoryStore(workspace).replaceCommitments("acme", {deck, domain});

  test::ScopedTimeZone zone("UTC");
  EvidenceLookup lookup(workspace, journal, "2026-07-17", nullptr);
  const auto index = lookup.index({"acme", "acme", "missing"});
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
  EXPECT_FALSE(blind.citationFor("acme", "Send Ana the deck", "journal:2026-07-16", std::nullopt));
}

TEST(EvidenceLookup, GivesACallOriginOnlyForACallOnRecord) {
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  const auto history = std::make_shared<CallHistoryStore>(workspace);
  std::filesystem::create_directories(history->dir());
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
