// Writes the seed files of the fuzz targets that read calls, hands, receipts, briefs,
// spaces, sheets, ledgers and shell state into <folder>/<target>/, each made by the kit's
// own writer (the sheet reply in the helper's shape). Run by hand when a format changes:
//   build-asan/fuzz/fuzz-make-corpus fuzz/corpus
#include <openssl/evp.h>

#include <cstdio>
#include <iostream>
#include "fuzz/FuzzInput.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Time.hpp"
#include "kit/briefs/RecapArtifact.hpp"
#include "kit/briefs/WeekReview.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/catch/LedgerDraft.hpp"
#include "kit/catch/Money.hpp"
#include "kit/catch/SheetRow.hpp"
#include "kit/drafting/DraftClass.hpp"
#include "kit/drafting/InsertLogWriter.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/hands/ActionLedger.hpp"
#include "kit/hands/GateStateStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/shell/HotkeyConfig.hpp"
#include "kit/shell/PMFSurvey.hpp"
#include "kit/shell/UpdateChecker.hpp"
#include "kit/spaces/DismissStore.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SignalsStore.hpp"

using namespace lumo;
namespace fs = std::filesystem;

namespace {

// Builds sample records in memory, has the kit's stores and encoders turn them into bytes, and
// files those bytes under this folder, one subfolder per fuzz target. A record with a store is
// first saved in scratch and its finished file copied out by seedFile; the others go to seed
// directly as text. main sets this path before it calls the builders, because seed reads it on
// every write.
fs::path out;

// Goes through fuzz::write, which creates the target's folder, replaces a seed of the same name
// and reports no failure.
void seed(const std::string& target, const std::string& name, std::string_view bytes) {
  fuzz::write(out / target / name, bytes);
}
// value() throws if the store's file cannot be read, which ends the run instead of leaving an
// empty seed.
void seedFile(const std::string& target, const std::string& name, const fs::path& file) {
  seed(target, name, readFile(file).value());
}
// Throws on a time that parseIso refuses, so a mistyped literal stops the run.
TimePoint at(std::string_view iso) { return parseIso(iso).value(); }

CallRecord callRecord() {
  StoredCommitment mine;
  mine.description = "Send the revised deck to Ana";
  mine.direction = "i_owe";
  mine.dueDate = "2026-07-03";
  mine.sourceFile = "calls/2026-07-01T09-00-00Z-acme.json";
  mine.confidence = 0.82;
  mine.originSegmentIndex = 1;
  // Copied after mine is filled in, so the due date, source file and confidence carry over; the
  // text, direction and segment are then replaced.
  StoredCommitment theirs = mine;
  theirs.description = "Ana shares the budget sheet";
  theirs.direction = "they_owe";
  theirs.originSegmentIndex = 2;
  CallArtifact artifact;
  artifact.spaceID = "acme";
  artifact.spaceDisplay = "Acme";
  artifact.commitmentsMine = {mine};
  artifact.commitmentsTheirs = {theirs};
  artifact.participants = {"Ana Ruiz"};
  artifact.language = CallLanguage::en;
  artifact.decisions = {"Launch moves to August"};
  artifact.summary = "Budget review with Ana.";
  artifact.keyNumbers = {"$18.4k"};
  artifact.topic = "Budget";
  artifact.fusedNotes = {{"Ask about Q3", FusedLine::Origin::human, std::nullopt},
                         {"Deck due Friday", FusedLine::Origin::ai, 1}};
  artifact.draftFollowUp = "Hi Ana, thanks for the call.";
  CallRecord record{"2026-07-01T09:00:00Z", "2026-07-01T09:25:30Z", artifact};
  record.appBundleID = "zoom";
  record.appName = "Zoom";
  record.segments = {{CallSegment::Speaker::them, "Can you send the deck?", 0, 3.5},
                     {CallSegment::Speaker::me, "Yes, by Friday.", 3.5, 5.25},
                     {CallSegment::Speaker::them, "I'll share the budget sheet.", 5.25, 9}};
  record.captureHealth = "tap delivered 120 frames, 80 non-silent; mic delivered 0 frames";
  return record;
}

// Stores one record with its space and transcript and one without either, then writes the first
// one's transcript as attributed text and as JSON. A stored file is found again through fileName,
// which needs the same start time and space the record was saved with.
void calls(const fs::path& scratch) {
  const CallHistoryStore store(scratch / "calls");
  const auto record = callRecord();
  store.record(record);
  seedFile("Calls", "record.json",
           store.dir() / CallHistoryStore::fileName(record.startedAt, record.artifact.spaceID));
  // Covers the absent side of the format: no space, no segments, no capture health, and
  // transcriptOmitted set. The lookup below passes nullopt to match the space reset here.
  auto withheld = record;
  withheld.startedAt = "2026-07-02T10:00:00Z";
  withheld.artifact.spaceID.reset();
  withheld.segments.clear();
  withheld.transcriptOmitted = true;
  withheld.captureHealth.reset();
  store.record(withheld);
  seedFile("Calls", "withheld.json",
           store.dir() / CallHistoryStore::fileName(withheld.startedAt, std::nullopt));
  const TranscriptBuffer transcript(record.segments);
  seed("Calls", "transcript.txt", transcript.attributedBlock());
  seed("Calls", "transcript.json", Json(transcript).dump());
}

void hands(const Workspace& workspace) {
  using Entry = ActionLedgerEntry;
  const ActionLedger ledger(workspace);
  Entry::Snapshot snapshot;
  snapshot.priorText = "Draft";
  snapshot.capturedAt = "2026-07-01T09:00:00Z";
  Entry::Inverse inverse;
  inverse.kind = Entry::Inverse::Kind::restoreText;
  inverse.note = "put the old text back";
  // append returns the entry that the undo is made from, so it has to come first. Together they
  // give the seed an action and the line that undoes it.
  const auto inserted = ledger.append(Entry::now(
      "acme", "S1", "insert", 1, "insert.text", "Typed a reply into Mail", "ab12",
      Entry::Target{"thunderbird", "Thunderbird", std::nullopt, std::nullopt, std::nullopt,
                    std::nullopt},
      snapshot, inverse, Entry::Outcome::done, std::nullopt, Entry::Verify{true, "read back"},
      Entry::User{true, false, 1}, std::nullopt, at("2026-07-01T09:00:00Z")));
  ledger.appendUndo(inserted, Entry::Outcome::undone, std::nullopt, "operator asked",
                    at("2026-07-01T09:01:00Z"));
  seedFile("Hands", "action-ledger.jsonl", ledger.url());

  const GateStateStore gate(workspace);
  gate.save({{ActionLane::insert(), {2}}, {ActionLane::sheetWriter(), {3}}});
  seedFile("Hands", "gate-state.json", gate.url());

  ActionScript script;
  script.lane = ActionLane::sheetWriter();
  script.tier = ActionTier::t2;
  script.summary = "Remove the duplicate row";
  script.target.appBundleID = "libreoffice-calc";
  script.target.document = "op-ledger.ods";
  // Three different kinds of step, so the one script seed shows the decoder the shape of each.
  script.steps = {ActionStep::SetCell{4, 2, "13700"},
                  ActionStep::DeleteRow{"Contractor — Metro build", 13700, 1},
                  ActionStep::RunShell{{"git", "status"}, "/tmp", true}};
  script.reversible = true;
  script.payload = "{}";
  seed("Hands", "script.json", Json(script).dump());
}

// Writes two seeds in the layout the receipts target splits: the insert log, a NUL byte, then a
// ledger. The log is the same in both; the first is followed by the usage ledger, the second by
// the resolution ledger.
void receipts(const Workspace& workspace) {
  const InsertTarget mail{"thunderbird", "Thunderbird", std::nullopt, std::nullopt, std::nullopt};
  const std::string insertLog =
      InsertLogWriter::line(at("2026-07-01T09:00:00Z"), "acme", mail, false, 312) + "\n" +
      InsertLogWriter::line(at("2026-07-02T10:30:00Z"), "globex", mail, true, 48) + "\n";
  UsageLedger usage(workspace);
  usage.recordEvent("brief_open", std::nullopt, "morning", std::nullopt, std::nullopt,
                    at("2026-07-01T08:00:00Z"));
  usage.recordEvent("hero_moment", "acme", "surfaced", 12, std::nullopt,
                    at("2026-07-01T09:00:00Z"));
  usage.recordDraftInsert("acme", "Thanks, Ana", "Thanks Ana!", at("2026-07-01T09:05:00Z"));
  // The NUL must be a char: as a string literal it would end at once and add nothing, leaving the
  // target no place to split. The log itself must stay free of NUL bytes, since the split is at
  // the first one.
  seed("Receipts", "insert-and-usage", insertLog + '\0' + readFile(usage.url()).value());
  const ResolutionLedger resolutions(workspace);
  // One resolution without a date and, next, a snoozed one with a date, so the seed holds both
  // forms of that optional.
  resolutions.resolve("acme", "Send the deck", CommitmentResolution::Status::done, std::nullopt,
                      "2026-07-01T11:00:00Z");
  resolutions.resolve("acme", "Call Bo", CommitmentResolution::Status::snoozed, "2026-07-04",
                      "2026-07-01T11:05:00Z");
  seed("Receipts", "insert-and-resolutions",
       insertLog + '\0' + readFile(resolutions.url()).value());
}

// Both values are encoded straight from memory with no store in between, so nothing here
// recomputes a count that is edited by hand.
void briefs() {
  WeekReview review;
  review.since = "2026-06-29T00:00:00Z";
  review.until = "2026-07-06T00:00:00Z";
  review.draftsInserted = 3;
  review.surfacedForgotten = 2;
  review.oldestEvidenceDays = 12;
  review.callsCaptured = 1;
  review.callCommitments = 2;
  // Typed in, not computed: 3 drafts, 2 surfaced items and 1 call make 6, with the 2 call
  // commitments left out.
  review.totalReceipts = 6;
  review.spaces = {{"acme", "Acme", 3, 2, 0, 1, 2, 0, 0, 0}};
  seed("Briefs", "week-review.json", Json(review).dump());
  RecapArtifact recap;
  recap.spaceID = "acme";
  recap.display = "Acme";
  recap.segment = RecapSegment::standup;
  // The review above runs to midnight on 2026-07-06, which makes 2026-07-05, the end of this
  // period, its last whole day.
  recap.period = {"2026-06-29", "2026-07-05"};
  recap.delivered = {{"Shipped the deck", std::nullopt, std::nullopt}};
  recap.open = {{"Budget sheet", "2026-07-08", "i_owe"}};
  recap.waiting = {{"Signed contract", "2026-07-10", "they_owe"}};
  recap.touches = 7;
  seed("Briefs", "recap.json", Json(recap).dump());
}

void spaces(const Workspace& workspace, const fs::path& scratch) {
  const SyncStateStore sync(workspace);
  const auto folder = scratch / "notes";
  SyncState state;
  // The folder lies in scratch, whose name mkdtemp picks, so the paths in this seed change from
  // run to run. The file keys below are built on this root and have to start with it.
  state.srcRoot = SyncStateStore::standardize(folder);
  state.files[state.srcRoot + "/a.md"] = {120, 1782900000.25, std::nullopt};
  state.files[state.srcRoot + "/b.txt"] = {4, 1782900100, "9f86d081"};
  state.lastSync = "2026-07-01T09:00:00Z";
  sync.save(state, folder);
  seedFile("Spaces", "sync-state.json", sync.url(folder));
  const SignalsStore signals(workspace);
  signals.save({"acme", {"acme.com"}, {"Acme"}, {"*/acme/*"}, {"ana@acme.com"}, 1.5});
  seedFile("Spaces", "signals.json", signals.fileFor("acme"));
  const TraceLog traces(workspace);
  ResolveTrace trace;
  trace.at = "2026-07-01T09:00:00Z";
  trace.app = "firefox";
  trace.title = "Acme budget";
  trace.domain = "acme.com";
  // The score is the sum of its two parts: 1.0 for the domain and 0.6 for the title give 1.6.
  trace.scores = {{"acme", 1.6, {{"domain", "acme.com", 1.0}, {"title", "Acme", 0.6}}}};
  trace.outcome = "switch";
  trace.chosen = "acme";
  trace.confidence = 0.9;
  traces.append(trace);
  // The same object is reused for a second line, so the choice, confidence and scores of the first
  // must be cleared; the app, title and domain stay.
  trace.outcome = "cold";
  trace.chosen.reset();
  trace.confidence.reset();
  trace.scores.clear();
  traces.append(trace);
  seedFile("Spaces", "trace.jsonl", traces.url());
  const DismissStore dismissed(workspace);
  dismissed.add("Globex");
  dismissed.add("initech");
  seedFile("Spaces", "dismissed.json", dismissed.url());
}

// Json turns a braced list into an object when each item is a pair that starts with a string. The
// reply itself relies on that, while the grids stay arrays because their rows have three cells;
// cut down to two text columns, a grid would become an object. The three grids hold the same table
// as typed values, as formula text and as shown text, so a change to one row belongs in all three.
void sheet() {
  // The shape the spreadsheet helper prints for a read.
  const Json reply = {{"title", "op-ledger.ods"},
                      {"url", "file:///home/op/op-ledger.ods"},
                      {"origin_row", 0},
                      {"origin_column", 0},
                      {"values",
                       {{"Item", "Amount", "Ref"},
                        {"Contractor — Metro build", 13700, "B2"},
                        {"Contractor — Metro build", 13700, "B3"},
                        {"Hosting", 1234.56, "B4"},
                        {"", nullptr, ""},
                        {"Total", 28634.56, "B6"}}},
                      {"formulas",
                       {{"Item", "Amount", "Ref"},
                        {"Contractor — Metro build", "13700", "B2"},
                        {"Contractor — Metro build", "13700", "B3"},
                        {"Hosting", "1234.56", "B4"},
                        {"", "", ""},
                        {"Total", "28634.56", "B6"}}},
                      {"shown",
                       {{"Item", "Amount", "Ref"},
                        {"Contractor — Metro build", "$13,700.00", "B2"},
                        {"Contractor — Metro build", "$13,700.00", "B3"},
                        {"Hosting", "$1,234.56", "B4"},
                        {"", "", ""},
                        {"Total", "$28,634.56", "B6"}}}};
  // The total includes the repeated contractor row: 13700 twice plus 1234.56 is 28634.56.
  seed("Sheet", "read-reply.json", reply.dump());
  seed("Sheet", "row.json", Json(SheetRow{"Contractor — Metro build", 13700}).dump());
  LedgerDraft draft;
  draft.title = "Q3 costs";
  // Both rows count towards the declared total, 1,234.56 twice being 2,469.12. One row refers to a
  // cell and the other to a row, so both wordings are in the seed.
  draft.rows = {{"Hosting", "$1,234.56", "B4"}, {"Hosting", "$1,234.56", "row 5"}};
  draft.declared_total = "$2,469.12";
  draft.total_cell = "B6";
  seed("Sheet", "draft.json", draft.toJson().dump());
}

void ledgerCSV() {
  // Amounts are given in hundredths and worded by Money itself, so the seeds follow its display
  // format when they are made again.
  const auto amount = [](std::int64_t minor, std::string currency) {
    return Money{minor, std::move(currency)}.display();
  };
  // Amounts are quoted so that a comma inside one does not split the field. The first total adds
  // hundredths whatever the currency: 1370000 twice less 123450 is 2616550. In the second section
  // 8900 hundredths equal the bare 89 of its total.
  seed("LedgerCSV", "ledger.csv",
       "#title: Q3 costs\n"
       "Contractor — Metro build,\"" +
           amount(1370000, "USD") +
           "\",B2\n"
           "Contractor — Metro build,\"" +
           amount(1370000, "USD") +
           "\",B3\n"
           "Hosting,\"" +
           amount(-123450, "EUR") +
           "\"\n"
           "TOTAL,\"" +
           amount(2616550, "USD") +
           "\"\n\n"
           "#title: Travel\nTrain,\"" +
           amount(8900, "GBP") + "\"\nTOTAL,89\n");
  // Mixes Money's own wording with typed forms: 250000 hundredths and "$2,500" are the same figure
  // in two currencies, followed by a total in parentheses with a cell name and a shortened amount.
  seed("LedgerCSV", "screen.txt",
       "Rent  " + Money{250000, "MXN"}.display() + "\nRent  $2,500\nTotal (1,200) B10\n$18.4k\n");
}

// The key seed is fixed and Ed25519 signing is deterministic, so the printed public key and the
// signature stay the same from run to run while the manifest does. A reader accepts the signature
// only if it checks against that printed key.
void shell() {
  unsigned char seedBytes[32];
  for (auto& b : seedBytes) b = 0x42;
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seedBytes, 32);
  crypto::Bytes publicKey(32);
  // Passed in as the size of the buffer and set by the call to the number of bytes written, 32 for
  // this key type.
  std::size_t length = publicKey.size();
  EVP_PKEY_get_raw_public_key(key, publicKey.data(), &length);
  EVP_PKEY_free(key);
  std::cout << "update key (seed 32 × 0x42): " << crypto::base64Encode(publicKey) << "\n";

  const std::string manifest = UpdateManifest{"1.4.0", "https://lumo.example/download"}.toJson();
  // Signs exactly the manifest text that goes into the seed, so any edit to that text needs a new
  // signature. It takes the raw seed bytes, which is why the key object could be freed above.
  const auto signature = crypto::ed25519Sign(crypto::Bytes(seedBytes, seedBytes + 32), manifest);
  // The manifest comes first because its text holds no NUL byte, while the raw signature may
  // contain one; the first NUL is therefore the boundary.
  seed("Shell", "signed-manifest", manifest + '\0' + crypto::toString(signature));
  seed("Shell", "pmf-response.json",
       Json(PMFResponse{"p-07", PMFDisappointment::somewhatDisappointed, 4, "the brief",
                        std::nullopt})
           .dump());
  seed("Shell", "hotkey.txt", HotkeyConfig::summonDefault().encoded());
  seed("Shell", "draft-class.json", Json(DraftClass::statusPing).dump());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz-make-corpus <corpus folder>\n";
    return 2;
  }
  out = argv[1];
  // This folder is removed when the process ends, so whatever is to be kept has to be copied out
  // by a builder before main returns.
  const auto scratch = fuzz::scratch();
  const Workspace workspace(scratch / "workspace");
  calls(scratch);
  hands(workspace);
  receipts(workspace);
  briefs();
  spaces(workspace, scratch);
  sheet();
  ledgerCSV();
  shell();
  return 0;
}
