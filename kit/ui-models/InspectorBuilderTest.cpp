/*
 * Checks the builder's rail, fact, audit and egress rows, its filter, and how twin space names are
 * told apart. The fixture tests put real files in a temporary workspace, through the workspace,
 * the store or plain writes, then call the static builders and compare the rows. As the builders
 * keep no state, a changed policy shows on the next call with no reset. The filter, stamp and
 * choice tests need no workspace and work on values made in memory.
 */
#include "kit/ui-models/InspectorBuilder.hpp"

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/ui-models/InspectorChoices.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// Only the wording varies. The other fields are fixed, so a test can check that a fact row carries
// over the due date, confidence and stamp.
StoredCommitment commitment(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "notes.md";
  c.dueDate = "2026-12-20";
  c.source = FactSource::perception;
  c.confidence = 0.8;
  c.observedAt = "2026-12-12T09:00:00Z";
  return c;
}

class InspectorBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { workspace.scaffold("Ana"); }
  // Writes past the store and makes the directory if it is absent, which lets a test plant
  // malformed JSON or hand-written memory lines.
  void write(const std::string& space, const std::string& name, const std::string& text) {
    fs::create_directories(workspace.spaceDir(space));
    writeFileAtomically(workspace.spaceDir(space) / name, text);
  }
  // Declared first because the workspace takes its path and the store takes the workspace; members
  // are destroyed in reverse, so the directory outlives both.
  test::TempDir dir;
  Workspace workspace{dir.path()};
  FileMemoryStore store{workspace};
};

TEST_F(InspectorBuilderTest, RailCountsEveryFileAndSealsOnDeviceSpaces) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  workspace.ensureSpace("home", "Home", "personal", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("broken", "Broken", "client", CloudPolicy::cloudOK);
  store.addCommitments("acme", {commitment("send the deck"), commitment("call Ana")});
  // Malformed records count as zero commitments, yet the space keeps its row.
  write("broken", "commitments.json", "{not json");
  // Both dash lines count, even the one that repeats a stored commitment, and the heading does
  // not, so the row shows 2.
  write("acme", "MEMORY.md", "# Acme\n- you owe: send the deck ⟨confirmed⟩\n- ambient note\n");
  // With no SPACE.md inside, this directory gets no row: four directories, three rows.
  fs::create_directories(workspace.spacesDir() / "no-header");

  const auto rows = InspectorBuilder::spaceRows(workspace, store);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "acme");
  EXPECT_EQ(rows[0].commitmentCount, 2);
  EXPECT_EQ(rows[0].memoryLineCount, 2);
  EXPECT_FALSE(rows[0].sealed());
  // "broken" was created last but comes before "home": rows follow listSpaces(), not the order of
  // creation.
  EXPECT_EQ(rows[1].id, "broken");
  EXPECT_EQ(rows[1].commitmentCount, 0);
  EXPECT_EQ(rows[2].id, "home");
  EXPECT_TRUE(rows[2].sealed());
  // A view never rewrites what it cannot read.
  EXPECT_EQ(readFile(workspace.spaceDir("broken") / "commitments.json"), "{not json");
}

TEST_F(InspectorBuilderTest, MemoryOnlyLinesAreTheUnbackedDashLines) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  write("acme", "MEMORY.md",
        "# Acme\n"
        "- you owe: send the deck (due 2026-12-20) ⟨confirmed⟩\n"
        "- [notes.md] some ambient note ⟨ingest⟩\n"
        "\n"
        "  - indented\n"
        "- SEND THE DECK\n"
        "- twin\n"
        "- twin\n"
        "- \n");
  // The empty description is there on purpose. An empty string is found in any text, so without a
  // special case it would back each dash line and the result would be empty.
  const std::vector<StoredCommitment> records = {commitment("send the deck"), commitment("")};
  // Only the first dash line holds "send the deck" and drops out. "- SEND THE DECK" stays because
  // the match is case-sensitive, the indented line does not begin with "- ", both twins are kept,
  // and a bare "- " still counts as a line.
  EXPECT_EQ(InspectorBuilder::memoryOnlyLines("acme", workspace, records),
            (std::vector<std::string>{"- [notes.md] some ambient note ⟨ingest⟩", "- SEND THE DECK",
                                      "- twin", "- twin", "- "}));
  // A name that would climb out of the spaces directory gives no lines.
  EXPECT_TRUE(InspectorBuilder::memoryOnlyLines("..", workspace, records).empty());
}

TEST_F(InspectorBuilderTest, FactRowsListCommitmentsThenMemoryLinesSpaceBySpace) {
  // Created in reverse, so the a-space rows coming first below show rail order.
  workspace.ensureSpace("b-space", "B", "client", CloudPolicy::redacted);
  workspace.ensureSpace("a-space", "A", "client", CloudPolicy::redacted);
  store.addCommitments("a-space", {commitment("send the deck")});
  store.addCommitments("b-space", {commitment("review contract")});
  write("a-space", "MEMORY.md", "- loose note\n");
  int calls = 0;
  const ProvenanceFunction provenance = [&](const std::string& file,
                                            const std::optional<std::string>& at) {
    ++calls;
    // Joins both arguments into one string, so a single comparison shows that the file and the
    // stamp arrived.
    return std::optional<std::string>(file + "@" + at.value_or("?"));
  };

  const auto all = InspectorBuilder::factRows(std::nullopt, workspace, store, provenance);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].description, "send the deck");
  EXPECT_EQ(all[0].provenance, "notes.md@2026-12-12T09:00:00Z");
  EXPECT_EQ(all[0].dueDate, "2026-12-20");
  EXPECT_EQ(all[0].confidence, 0.8);
  EXPECT_TRUE(all[0].editable() && all[0].refileable());
  // The memory line of a-space comes before the commitment of b-space: each space is finished
  // before the next begins.
  EXPECT_EQ(all[1].kind, FactRow::Kind::memoryOnly);
  EXPECT_EQ(all[1].description, "- loose note");
  EXPECT_EQ(all[1].source, FactSource::ingest);
  // A memory-only row has nothing but its text and source; with no stored record behind it, it can
  // be neither edited nor refiled.
  EXPECT_FALSE(all[1].direction || all[1].dueDate || all[1].confidence || all[1].observedAt ||
               all[1].provenance);
  EXPECT_FALSE(all[1].editable() || all[1].refileable());
  EXPECT_EQ(all[1].id(), "a-space|- loose note");
  EXPECT_EQ(all[2].space, "b-space");
  // One call for each of the two commitments and none for the memory line.
  EXPECT_EQ(calls, 2);

  // An empty provenance function is accepted even when there is a commitment to list.
  EXPECT_EQ(InspectorBuilder::factRows("b-space", workspace, store, {}).size(), 1u);
  EXPECT_TRUE(InspectorBuilder::factRows("missing", workspace, store, {}).empty());
}

TEST(InspectorFilter, MatchesTheTrimmedLowerCasedQueryInDescriptionsOnly) {
  std::vector<FactRow> rows(3);
  rows[0].description = "Send the Deck";
  rows[1].description = "- Ärger mit dem Vermieter";
  rows[2].description = "call Ana";
  // The space equals the query "deck" while the description does not hold it, so this row must
  // stay out.
  rows[2].space = "deck";
  struct Case {
    std::string query;
    std::vector<std::string> kept;
  };
  // "  DECK \n" is trimmed and lowered to "deck", then found in the lowered "Send the Deck". The
  // "ärger" case needs lower-casing beyond ASCII, and a query of blanks alone keeps all three
  // rows.
  const std::vector<Case> cases = {
      {"deck", {"Send the Deck"}},
      {"  DECK \n", {"Send the Deck"}},
      {"ärger", {"- Ärger mit dem Vermieter"}},
      {" \t\n", {"Send the Deck", "- Ärger mit dem Vermieter", "call Ana"}},
      {"", {"Send the Deck", "- Ärger mit dem Vermieter", "call Ana"}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> kept;
    for (const auto& row : InspectorBuilder::filter(rows, c.query)) kept.push_back(row.description);
    EXPECT_EQ(kept, c.kept) << "query: " << c.query;
  }
}

TEST(InspectorAuditRow, MinutesFromInternetStamps) {
  struct Case {
    std::string at, until;
    std::optional<int> minutes;
  };
  // Part minutes are cut, so 59 seconds give 0, and an end before the start gives 0, not a
  // negative. Offsets count: 10:00+01:00 is 09:00Z, 30 minutes before 09:30Z. Fractional seconds
  // or plain words give no value, which differs from 0.
  const std::vector<Case> cases = {
      {"2026-12-12T09:00:00Z", "2026-12-12T09:20:00Z", 20},
      {"2026-12-12T09:00:00Z", "2026-12-12T09:00:59Z", 0},
      {"2026-12-12T09:20:00Z", "2026-12-12T09:00:00Z", 0},
      {"2026-12-12T10:00:00+01:00", "2026-12-12T09:30:00Z", 30},
      {"2026-12-12T09:00:00.5Z", "2026-12-12T09:20:00Z", std::nullopt},
      {"yesterday", "2026-12-12T09:20:00Z", std::nullopt},
  };
  for (const auto& c : cases) {
    Observation o;
    o.at = c.at;
    o.until = c.until;
    EXPECT_EQ(AuditRow(o).minutes, c.minutes) << c.at << " → " << c.until;
  }
}

TEST_F(InspectorBuilderTest, AuditRowsListEveryDecodableRunOfTheDay) {
  auto codec = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7));
  DayJournal journal(workspace, codec);
  Observation first;
  first.at = "2026-12-12T09:00:00Z";
  first.until = "2026-12-12T09:20:00Z";
  first.space = "acme";
  first.app = "org.mozilla.firefox";
  first.appName = "Firefox";
  first.title = "Quarterly plan";
  first.text = "deck outline";
  Observation second = first;
  second.space.reset();
  // Without text the run's quality mark becomes "◐" instead of "✎".
  second.text.reset();
  second.at = "2026-12-12T10:00:00Z";
  journal.append(first, "2026-12-12");
  journal.append(second, "2026-12-12");
  // A line under another key is skipped, never shown as garbage.
  DayJournal(workspace, std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 9)))
      .append(first, "2026-12-12");

  // The day's file now holds three lines, but only two open under this journal's key; they come
  // back in the order they were appended.
  const auto rows = InspectorBuilder::auditRows("2026-12-12", journal);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].quality, "✎");
  EXPECT_EQ(rows[0].minutes, 20);
  EXPECT_EQ(rows[1].quality, "◐");
  EXPECT_EQ(rows[1].space, std::nullopt);
  // The id is the start stamp, app id and title run together with no separator.
  EXPECT_EQ(rows[1].id(), "2026-12-12T10:00:00Zorg.mozilla.firefoxQuarterly plan");
  // Titles are encrypted along with the text, so a plain search of the file finds nothing.
  EXPECT_EQ(readFile(journal.url("2026-12-12"))->find("Quarterly"), std::string::npos);
  EXPECT_TRUE(InspectorBuilder::auditRows("2026-12-11", journal).empty());
}

// Entries as another reader would hand them over, in its own order.
class ListedEntries final : public EgressLedgerReading {
 public:
  explicit ListedEntries(std::vector<EgressLedgerEntry> entries) : entries_(std::move(entries)) {}
  // Handed over in the order given, which leaves the sorting to the builder.
  std::vector<EgressLedgerEntry> entries() const override { return entries_; }
  SidecarPayload payload(const std::string&) const override { return SidecarNotFound{}; }

 private:
  std::vector<EgressLedgerEntry> entries_;
};

// Only stamp, space and model vary; the model serves as the label by which the test reads the
// order.
EgressLedgerEntry entry(const std::string& ts, const std::optional<std::string>& space,
                        const std::string& model) {
  return EgressLedgerEntry(ts, space, "redacted", model, true, {}, 3, std::string(64, 'a'),
                           std::string(EgressLedger::genesisHash));
}

TEST_F(InspectorBuilderTest, EgressRowsNewestFirstSealedByTodaysPolicy) {
  workspace.ensureSpace("home", "Home", "personal", CloudPolicy::redacted);
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  // Three entries share the 08:00 stamp. The 09:00 one moves to the front and the stable sort
  // leaves the others as listed: old, twin-a, twin-b.
  const ListedEntries seam({entry("2026-12-12T08:00:00Z", "home", "old"),
                            entry("2026-12-12T09:00:00Z", "acme", "new"),
                            entry("2026-12-12T08:00:00Z", std::nullopt, "twin-a"),
                            entry("2026-12-12T08:00:00Z", "../etc", "twin-b")});
  // Builds the rows anew on each call, so the same entries can be read before and after a policy
  // change; "*" marks a sealed row.
  auto models = [&] {
    std::vector<std::string> out;
    for (const auto& row : InspectorBuilder::egressRows(seam, workspace))
      out.push_back(row.entry.model + (row.sealed ? "*" : ""));
    return out;
  };
  EXPECT_EQ(models(), (std::vector<std::string>{"new", "old", "twin-a", "twin-b"}));
  ASSERT_TRUE(workspace.setCloudPolicy("home", CloudPolicy::onDeviceOnly));
  // The entry for "home" still records "redacted", but the row follows the space's present policy.
  // An entry with no space, or with a name that is no valid space, stays unsealed.
  EXPECT_EQ(models(), (std::vector<std::string>{"new", "old*", "twin-a", "twin-b"}));

  const EmptyEgressLedger empty;
  EXPECT_TRUE(InspectorBuilder::egressRows(empty, workspace).empty());
  EXPECT_EQ(empty.payload(std::string(64, 'a')), SidecarPayload(SidecarNotFound{}));
}

TEST(InspectorChoicesTest, OtherSpacesInRailOrderWithIdsForTwinNames) {
  auto row = [](std::string id, std::string display) {
    SpaceRow r;
    r.id = std::move(id);
    r.display = std::move(display);
    return r;
  };
  const std::vector<SpaceRow> rows = {row("acme", "Acme"), row("acme-2", "Acme"),
                                      row("home", "<b>Home & Co</b>"), row("self", "Acme")};
  // "self" is left out of the choices, and the two remaining twins carry their ids. Markup
  // characters in a display name pass through unescaped.
  EXPECT_EQ(
      InspectorChoices::candidates(rows, "self"),
      (std::vector<SpaceChoice>{
          {"Acme (acme)", "acme"}, {"Acme (acme-2)", "acme-2"}, {"<b>Home & Co</b>", "home"}}));
  EXPECT_TRUE(InspectorChoices::candidates({row("only", "Only")}, "only").empty());
  EXPECT_EQ(InspectorChoices::railName(rows, rows[1]), "Acme (acme-2)");
  EXPECT_EQ(InspectorChoices::railName(rows, rows[2]), "<b>Home & Co</b>");
}

}  // namespace
}  // namespace lumo
