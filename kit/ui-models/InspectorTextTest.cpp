/*
 * Checks the inspector's wording cell by cell, mostly through tables that pair an input row with
 * the exact string expected. Small builders make audit and egress rows with fixed stamps, so a
 * test states only the fields it is about. Two tests reach beyond plain strings: one changes the
 * process's time zone and puts it back, the other writes a real ledger to a temporary folder to
 * see how payloads under different keys are told apart.
 */
#include "kit/ui-models/InspectorText.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// The minutes are set directly and not worked out from the stamps, so a test can pair these times
// with 0 or no duration at all.
AuditRow run(std::optional<std::string> space, std::optional<int> minutes = 20) {
  AuditRow row;
  row.at = "2026-12-12T09:00:00Z";
  row.until = "2026-12-12T09:20:00Z";
  row.space = std::move(space);
  row.minutes = minutes;
  return row;
}

TEST(InspectorTextTest, RailCountsAndAuditCells) {
  SpaceRow one;
  // One of each covers the singular; the 2 and 0 below cover both sides of it.
  one.commitmentCount = 1;
  one.memoryLineCount = 1;
  SpaceRow many = one;
  many.commitmentCount = 2;
  many.memoryLineCount = 0;
  EXPECT_EQ(InspectorText::countsLine(one), "1 commitment  ·  1 fact");
  EXPECT_EQ(InspectorText::countsLine(many), "2 commitments  ·  0 facts");

  struct Stamp {
    std::string text, hhmm;
  };
  // The second stamp has 15 characters, one too few. The third is long enough but has no "T". The
  // last passes both tests with a single character after its "T", and shows that the result can be
  // shorter than five characters.
  for (const auto& s : std::vector<Stamp>{{"2026-12-12T09:05:00Z", "09:05"},
                                          {"2026-12-12T09:0", "--:--"},
                                          {"2026-12-12 09:05:00Z", "--:--"},
                                          {"2026-12-12T9", "--:--"},
                                          {"xxxxxxxxxxxxxxxxT1", "1"}}) {
    EXPECT_EQ(InspectorText::hhmm(s.text), s.hhmm) << s.text;
  }
  EXPECT_EQ(InspectorText::auditDuration(run("a")), "20m");
  EXPECT_EQ(InspectorText::auditDuration(run("a", std::nullopt)), "—");
  // Zero minutes is a known, short duration and must not read like the missing one above.
  EXPECT_EQ(InspectorText::auditDuration(run("a", 0)), "<1m");
  EXPECT_EQ(InspectorText::auditSpace(run(std::nullopt)), "?? unknown");
}

TEST(InspectorTextTest, AuditTimesReadInTheLocalZone) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv runs, because changing the variable can invalidate the pointer getenv
  // returned.
  const std::string before = saved ? saved : "";
  setenv("TZ", "America/Mexico_City", 1);
  // The C library picks up the changed variable here, so each setenv is followed by this call.
  tzset();
  // Mexico City is six hours behind UTC in December, which takes 09:00 to 03:00.
  EXPECT_EQ(InspectorText::auditTime(run("a")), "03:00–03:20");
  setenv("TZ", "Asia/Kolkata", 1);
  tzset();
  // Kolkata is five and a half hours ahead, so 09:00 becomes 14:30; the half hour shows that the
  // minutes are converted too, not just the hour.
  EXPECT_EQ(InspectorText::auditTime(run("a")), "14:30–14:50");
  EXPECT_EQ(InspectorText::localHhmm("not a time"), "--:--");
  // An unset variable and an empty one are different states, so each is restored as it was;
  // otherwise later tests in the same process would run in Kolkata time.
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(InspectorTextTest, AuditSummaryRoundsHalfAwayFromZero) {
  struct Case {
    std::vector<AuditRow> rows;
    std::string summary;
  };
  // An empty brace passed to run means no space, that is, an unfiled run. The shares are 33.3,
  // 66.7 and 12.5 percent; the last is the exact half, which rounding to even would turn into 12
  // instead of 13.
  const std::vector<Case> cases = {
      {{}, "2026-12-12 — nothing captured yet"},
      {{run("a")}, "2026-12-12 — 1 run · 1/1 filed (100%)"},
      {{run("a"), run({}), run({})}, "2026-12-12 — 3 runs · 1/3 filed (33%)"},
      {{run("a"), run("b"), run({})}, "2026-12-12 — 3 runs · 2/3 filed (67%)"},
      {{run("a"), run({}), run({}), run({}), run({}), run({}), run({}), run({})},
       "2026-12-12 — 8 runs · 1/8 filed (13%)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InspectorText::auditSummary("2026-12-12", c.rows), c.summary);
}

// The 42 bytes and the hash of 64 equal letters are made up and belong to no payload; the cells
// only format them.
EgressRow egress(bool allowed, bool sealed, std::optional<std::string> space = "acme") {
  return EgressRow{
      EgressLedgerEntry("2026-12-12T09:00:00Z", std::move(space), "redacted", "anthropic", allowed,
                        {}, 42, std::string(64, 'b'), std::string(EgressLedger::genesisHash)),
      sealed};
}

TEST(InspectorTextTest, EgressCellsAndDetail) {
  const auto allowed = egress(true, false);
  const auto sealed = egress(true, true);
  const auto refused = egress(false, false);
  EXPECT_EQ(InspectorText::egressSpace(allowed), "acme");
  EXPECT_EQ(InspectorText::egressSpace(sealed), "🔒 acme");
  EXPECT_EQ(InspectorText::egressSpace(egress(true, false, std::nullopt)), "—");
  EXPECT_EQ(InspectorText::egressAllowed(refused), "⛔");
  EXPECT_EQ(InspectorText::egressSha(allowed), std::string(16, 'b'));
  EXPECT_FALSE(InspectorText::egressDimmed(allowed));
  // Either reason alone must dim a row: one of these is sealed but allowed, the other refused but
  // not sealed.
  EXPECT_TRUE(InspectorText::egressDimmed(sealed) && InspectorText::egressDimmed(refused));
  EXPECT_EQ(InspectorText::egressDetailLabel(allowed),
            "anthropic · 42 bytes · 2026-12-12T09:00:00Z");
  EXPECT_EQ(InspectorText::egressDetailLabel(refused),
            "⛔ blocked at the egress guard — nothing was ever sent.");

  struct Case {
    EgressRow row;
    SidecarPayload payload;
    bool onDisk;
    std::string detail;
  };
  // Markup characters must come through unescaped. The byte 0xff cannot occur in UTF-8, so the
  // second payload falls back to its size. The three not-found cases differ only in onDisk and in
  // whether the entry was allowed, which is what selects their wording.
  const std::vector<Case> cases = {
      {allowed, SidecarPresent{"<b>redacted</b> & text"}, true, "<b>redacted</b> & text"},
      {allowed, SidecarPresent{"\xff\xfe\x01"}, true, "(3 bytes, not UTF-8-readable)"},
      {allowed, SidecarPurged{"payload purged 2026-12-12T10:00:00Z"}, false,
       "— purged payload purged 2026-12-12T10:00:00Z (forget cascade or manual purge) · no "
       "recoverable bytes —"},
      {allowed, SidecarNotFound{}, false, "— no sidecar on disk · never retained —"},
      {allowed, SidecarNotFound{}, true,
       "— sealed payload on disk · it does not open with this computer's key —"},
      {refused, SidecarNotFound{}, false, "— blocked attempt · no bytes were ever sealed —"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InspectorText::payloadDetail(c.row, c.payload, c.onDisk), c.detail) << c.detail;
  EXPECT_EQ(InspectorText::verdict(false),
            "\u26A0\uFE0E CHAIN BROKEN — an entry was edited, deleted, or reordered.");
}

TEST(InspectorTextTest, APayloadUnderAnotherKeyIsOnDiskNotNeverRetained) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  EgressAttempt attempt;
  attempt.space = "acme";
  attempt.policy = "redacted";
  attempt.model = "anthropic";
  attempt.allowed = true;
  attempt.payload = "bytes";
  // The temporary ledger is gone after this statement; the two below find the entry through the
  // workspace's files.
  const auto entry = EgressLedger(workspace, crypto::Bytes(32, 1))
                         .record(attempt, *parseIso("2026-12-12T09:00:00Z"));
  const EgressLedger otherKey(workspace, crypto::Bytes(32, 2));
  const EgressLedger keyless(workspace, {});
  // Neither ledger can open the payload, yet both must list the entry, verify the chain and see
  // the payload on disk. Only the payload depends on the key it was written with.
  for (const EgressLedger* ledger : {&otherKey, &keyless}) {
    EXPECT_EQ(ledger->payload(entry.hash), SidecarPayload(SidecarNotFound{}));
    EXPECT_TRUE(ledger->sidecarOnDisk(entry.hash));
    EXPECT_EQ(ledger->entries().size(), 1u);
    EXPECT_TRUE(ledger->verifyChain());
  }
  // The hash is real here but has a path in front of it, so a lookup that merely joined folder and
  // name could leave the folder. The next one is well formed but was never recorded.
  EXPECT_FALSE(otherKey.sidecarOnDisk("../../" + entry.hash));
  EXPECT_FALSE(otherKey.sidecarOnDisk(std::string(64, 'c')));
  EXPECT_FALSE(EmptyEgressLedger().sidecarOnDisk(entry.hash));
}

TEST(InspectorTextTest, FactCellsHeaderAndEdits) {
  FactRow backed;
  backed.space = "acme";
  backed.description = "- send the deck";  // a commitment's wording keeps its dash
  backed.direction = "they_owe";
  backed.dueDate = "2026-12-20";
  backed.source = FactSource::call;
  backed.provenance = "Firefox · Dec 12";
  FactRow line;
  line.kind = FactRow::Kind::memoryOnly;
  line.space = "acme";
  line.description = "- [notes.md] ambient";
  line.source = FactSource::ingest;
  FactRow bare;
  bare.description = "x";
  bare.direction = "i_owe";
  struct Case {
    FactRow row;
    std::vector<std::string> cells;
  };
  // The columns are description, direction, due date, source and provenance. The memory-only row
  // loses its leading dash while the commitment keeps its own, and the bare row shows the
  // placeholder for each field left unset.
  const std::vector<Case> cases = {
      {backed, {"- send the deck", "they owe", "2026-12-20", "call", "Firefox · Dec 12"}},
      {line, {"[notes.md] ambient", "—", "—", "ingest", "—"}},
      {bare, {"x", "you owe", "—", "—", "—"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> cells = {
        InspectorText::factDescription(c.row), InspectorText::factDirection(c.row),
        InspectorText::factDue(c.row), InspectorText::factSource(c.row),
        InspectorText::factProvenance(c.row)};
    EXPECT_EQ(cells, c.cells) << c.row.description;
  }

  SpaceRow acme;
  acme.id = "acme";
  acme.display = "Acme & <b>Co</b>";
  EXPECT_EQ(InspectorText::factsHeader(std::nullopt, {acme}), "All spaces");
  EXPECT_EQ(InspectorText::factsHeader("acme", {acme}), "Acme & <b>Co</b>");
  // An id missing from the list serves as its own heading.
  EXPECT_EQ(InspectorText::factsHeader("gone", {acme}), "gone");
  EXPECT_EQ(InspectorText::mergeMessage(acme), "Merge “Acme & <b>Co</b>” into…");

  EXPECT_EQ(InspectorText::editedWording("  call Ana back \n", "call Ana"), "call Ana back");
  // Blank input and input equal to the current wording after trimming both mean there is nothing
  // to save.
  EXPECT_EQ(InspectorText::editedWording(" \t\n", "call Ana"), std::nullopt);
  EXPECT_EQ(InspectorText::editedWording(" call Ana ", "call Ana"), std::nullopt);
  // Wording is not cut to a maximum length.
  const std::string longText(10000, 'w');
  EXPECT_EQ(InspectorText::editedWording(longText, "call Ana"), longText);
}

}  // namespace
}  // namespace lumo
