/*
 * Seeds a temporary workspace and reads the result back through the store, the journal, the ledger
 * and the view model. Journal and ledger use random keys made for each test, so what reads back
 * does so through the same codec or ledger object. Expected texts are the English variants given
 * to sampleText(). The zone test builds its own workspace for each zone, while the others share
 * the fixture's members.
 */
#include "kit/ui-models/InspectorFixture.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/ScopedTimeZone.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/ui-models/InspectorViewModel.hpp"

namespace lumo {
namespace {

class InspectorFixtureTest : public ::testing::Test {
 protected:
  // Opens on the local day of `now`, the same day seed() files the runs under. Call it after
  // seeding.
  InspectorViewModel model() {
    return InspectorViewModel(workspace, std::make_shared<FileMemoryStore>(workspace), nullptr,
                              journal, ledger, InspectorViewModel::todayString(now));
  }
  test::TempDir dir;
  Workspace workspace{dir.path() / "ws"};
  std::shared_ptr<const JournalCodec> codec =
      std::make_shared<EncryptedJournalCodec>(crypto::randomBytes(32));
  DayJournal journal{workspace, codec};
  // 13:30 in Los Angeles on the 10th, and 10:30 on the 11th in Kiritimati.
  TimePoint now = *parseIso("2026-07-10T20:30:00Z");
  std::shared_ptr<EgressLedger> ledger =
      std::make_shared<EgressLedger>(workspace, crypto::randomBytes(32));
};

TEST_F(InspectorFixtureTest, FactsOfTheTwoSpacesReadBack) {
  InspectorFixture::seed(workspace, journal, ledger.get(), now);
  EXPECT_EQ(workspace.spaceDisplay("halvard"), "Halvard Corp");
  EXPECT_EQ(workspace.cloudPolicy("ferncliff"), CloudPolicy::onDeviceOnly);
  FileMemoryStore store(workspace);
  const auto halvard = store.commitments("halvard");
  ASSERT_EQ(halvard.size(), 2u);
  EXPECT_EQ(halvard[0].description, "send the revised Q3 proposal");
  EXPECT_EQ(halvard[0].source, FactSource::perception);
  EXPECT_EQ(halvard[0].confidence, 0.92);
  // The stamp is written in UTC, so this holds whatever the local zone.
  EXPECT_EQ(halvard[0].observedAt, "2026-07-10T20:30:00Z");
  EXPECT_EQ(halvard[1].direction, "they_owe");
  EXPECT_FALSE(halvard[1].source || halvard[1].confidence || halvard[1].observedAt);

  auto vm = model();
  vm.setSelectedSpace("halvard");
  // Two commitments and one memory line; commitments come first, which puts the memory line at
  // index 2.
  ASSERT_EQ(vm.facts().size(), 3u);
  EXPECT_EQ(vm.facts()[2].kind, FactRow::Kind::memoryOnly);
  EXPECT_EQ(vm.facts()[2].description,
            "- [invoice.md] Q3 invoice sent to Halvard \u27e8ingest\u27e9");
  vm.setSelectedSpace("ferncliff");
  ASSERT_EQ(vm.facts().size(), 1u);
  EXPECT_EQ(vm.facts()[0].description, "renew the NDA before it lapses");
}

TEST_F(InspectorFixtureTest, RunsLandOnTheLocalDayInEveryZone) {
  // 20:30 UTC is already the next day at UTC+14 and still the same day at UTC-7.
  for (const auto* zone : {"Pacific/Kiritimati", "America/Los_Angeles"}) {
    test::ScopedTimeZone tz(zone);
    // Comes after the zone switch, so that no day worked out under the previous zone is reused.
    DayJournal::clearDayCache();
    // Seeding adds to what is there, so a shared directory would show the second zone six runs
    // instead of three.
    test::TempDir fresh;
    Workspace ws(fresh.path());
    DayJournal j(ws, codec);
    InspectorFixture::seed(ws, j, nullptr, now);
    const auto day = InspectorViewModel::todayString(now);
    EXPECT_EQ(j.days(), std::vector<std::string>{day}) << zone;
    const auto vm =
        InspectorViewModel(ws, std::make_shared<FileMemoryStore>(ws), nullptr, j, nullptr, day);
    ASSERT_EQ(vm.auditRows().size(), 3u) << zone;
    std::vector<std::optional<int>> minutes;
    std::string marks;
    for (const auto& row : vm.auditRows()) {
      minutes.push_back(row.minutes);
      marks += row.quality;
      // The first ten characters are the date, which must match the journal's day even where the
      // UTC date differs.
      EXPECT_EQ(row.at.substr(0, 10), day) << zone;
    }
    // 09:00 to 09:22, 09:30 to 09:41 and 10:05 to 10:26.
    EXPECT_EQ(minutes, (std::vector<std::optional<int>>{22, 11, 21})) << zone;
    // The middle run has no text, hence the different mark.
    EXPECT_EQ(marks, "\u270e\u25d0\u270e") << zone;
    // Sealed lines: nothing of the text is readable in the file.
    EXPECT_EQ(DayJournal(ws).day(day).size(), 0u) << zone;
  }
}

TEST_F(InspectorFixtureTest, EgressHoldsThreeEntriesWithPemberlyPurged) {
  InspectorFixture::seed(workspace, journal, ledger.get(), now);
  const auto entries = ledger->entries();
  ASSERT_EQ(entries.size(), 3u);
  // Purging a payload leaves the entry and its hash in place, so the chain still verifies.
  EXPECT_TRUE(ledger->verifyChain());
  EXPECT_EQ(entries[0].space, "halvard");
  EXPECT_EQ(entries[0].redactionRulesFired, (std::map<std::string, std::int64_t>{{"email", 1}}));
  EXPECT_EQ(ledger->payload(entries[0].hash),
            SidecarPayload(SidecarPresent{"Following up on the Q3 proposal \u2014 attaching the "
                                          "redacted numbers."}));
  EXPECT_EQ(entries[1].space, "pemberly");
  // Purged is a state of its own, distinct from a payload that was not found.
  EXPECT_TRUE(std::holds_alternative<SidecarPurged>(ledger->payload(entries[1].hash)));
  EXPECT_EQ(entries[2].policy, "on_device_only");
  EXPECT_FALSE(entries[2].allowed);
  // The refused attempt left no payload file behind.
  EXPECT_FALSE(ledger->sidecarOnDisk(entries[2].hash));
  EXPECT_EQ(model().egressRows().size(), 3u);
}

TEST_F(InspectorFixtureTest, WithoutALedgerNothingIsSent) {
  InspectorFixture::seed(workspace, journal, nullptr, now);
  // Without a ledger not even an empty ledger file appears, while the earlier steps still ran.
  EXPECT_FALSE(std::filesystem::exists(workspace.agentDir() / "egress-ledger.jsonl"));
  EXPECT_EQ(FileMemoryStore(workspace).commitments("ferncliff").size(), 1u);
}

TEST_F(InspectorFixtureTest, SecondSeedDoublesEverything) {
  InspectorFixture::seed(workspace, journal, ledger.get(), now);
  InspectorFixture::seed(workspace, journal, ledger.get(), now);
  auto vm = model();
  vm.setSelectedSpace("halvard");
  // Twice the two commitments and one memory line: equal wording is not merged.
  EXPECT_EQ(vm.facts().size(), 6u);
  EXPECT_EQ(vm.auditRows().size(), 6u);
  EXPECT_EQ(ledger->entries().size(), 6u);
  // The second seed's entries continue the first one's chain, and its purge of pemberly does not
  // break it.
  EXPECT_TRUE(ledger->verifyChain());
  EXPECT_EQ(FileMemoryStore(workspace).commitments("ferncliff").size(), 2u);
}

}  // namespace
}  // namespace lumo
