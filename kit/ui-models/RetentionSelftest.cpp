/*
 * Checks insert-log parsing, the receipt's counts and text, and the whisper for a space against
 * fixed sample data. Four groups run one after another from runRetentionSelftest and report each
 * result through the check callback as a message and a bool, so a failed check stops nothing.
 * Small builders turn short arguments into payloads, events and verdicts, and assemble pins the
 * window and headline for the receipt checks. Only ledgerThroughFiles records through a workspace
 * on disk; the other groups build their input in memory. No group uses another's results.
 */
#include "kit/ui-models/RetentionSelftest.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/briefs/AccomplishmentLedger.hpp"
#include "kit/drafting/WhisperComposer.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SelftestFolder.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/ui-models/SurfaceRank.hpp"

namespace lumo {
namespace {

using Status = CommitmentResolution::Status;
using Kind = LedgerEntry::Kind;

// Sample records are dated around this window on purpose: those in June fall before it and must
// not be counted.
const std::string kSince = "2026-07-01T00:00:00Z";
const std::string kUntil = "2026-07-08T00:00:00Z";
const std::string kHeadline = "While you slept, Lumo:";
// The day whispers are derived for: an item due on the 1st is overdue, one due on the 10th is not.
const std::string kToday = "2026-07-05";

// The three sample spaces of the receipt, and the spaces of the whispers.
const std::string kA = "acme";
const std::string kB = "globex";
const std::string kC = "initech";
// Built from the three constants above, which must stay before it: within one source file such
// objects are initialised in order.
const std::map<std::string, std::string> kDisplays = {
    {kA, "Acme Co"}, {kB, "Globex Corp"}, {kC, "Initech Ltd"}};

// The samples carry what cleaning must remove: a bullet, a bracketed file name, a provenance tag
// in angle brackets, and in one case a "you owe:" lead.
const std::string kStateLine = "- [STATE.md] Built the validation instrument \u27E8ingest\u27E9";
const std::string kTemplateLine =
    "- [MEMORY.md] Empty memory template with unfilled section headers. \u27E8ingest\u27E9";
const std::string kOwedLine =
    "- you owe: follow up with Priya about the pilot \u27E8perceived\u00B7confirmed\u27E9";
// Owed by the operator, but not a message to anyone, so it must not lead to a draft.
const std::string kSelfTask = "Score the journal file against the 3-gate rubric and emit GO/NO-GO";

std::string displayOf(const std::string& space) {
  const auto it = kDisplays.find(space);
  return it == kDisplays.end() ? space : it->second;
}

StoredCommitment commitment(std::string description, std::string direction,
                            std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(description);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  c.sourceFile = "x";
  return c;
}

SwapPayload swap(std::string space, std::string display, std::vector<StoredCommitment> open,
                 std::vector<std::string> memory) {
  SwapPayload s;
  s.spaceID = std::move(space);
  s.display = std::move(display);
  s.openCommitments = std::move(open);
  s.recentMemory = std::move(memory);
  // Reads s.display, not the parameter, which has been moved from by now.
  s.headline = "Switched to " + s.display + " \u2014 here's where we left off";
  return s;
}

UsageEvent event(std::string ts, std::string kind, std::string space, std::string detail,
                 std::optional<std::int64_t> evidenceAgeDays = std::nullopt) {
  return {std::move(ts),     std::move(kind), std::move(space),
          std::move(detail), evidenceAgeDays, std::nullopt};
}

CommitmentResolution verdict(const std::string& space, const std::string& description,
                             Status status, std::string at,
                             std::optional<std::string> until = std::nullopt) {
  // The braces follow the struct's fields, where until comes before at; the function takes them
  // the other way round, since only a trailing parameter can have a default.
  return {Resolutions::key(space, description), status, std::move(until), std::move(at)};
}

AccomplishmentPayload assemble(const std::vector<InsertLogRow>& rows,
                               const std::vector<UsageEvent>& events,
                               const std::vector<CommitmentResolution>& resolutions,
                               const std::map<std::string, std::string>& ready) {
  return AccomplishmentLedger::assemble(rows, events, resolutions, ready, displayOf, kSince, kUntil,
                                        kHeadline);
}

void insertLog(const std::function<void(const std::string&, bool)>& check) {
  const std::string good =
      "2026-07-02T09:00:00Z\tacme\torg.gnome.Evolution\tcloud\t120\n"
      "2026-07-02T10:00:00Z\tacme\torg.telegram.desktop\tlocal\t45\n";
  const auto rows = InsertLog::parse(good);
  const auto p = "InsertLog.parse: ";
  // The size test comes first in each condition, so a parse that gives fewer rows fails the check
  // instead of indexing past the end.
  check(std::string(p) + "two well-formed lines give two rows in file order",
        rows.size() == 2 && rows[0].at == "2026-07-02T09:00:00Z" &&
            rows[1].at == "2026-07-02T10:00:00Z");
  check(std::string(p) + "'local' marks a row degraded, 'cloud' does not",
        rows.size() == 2 && !rows[0].degraded && rows[1].degraded);
  check(std::string(p) + "the length column reads as an integer",
        rows.size() == 2 && rows[0].length == 120 && rows[1].length == 45);
  // One bad line has too few columns, the other has all five but "NaN" as its length. Comparing
  // with the earlier rows shows that both are skipped and that nothing else changes.
  const auto messy =
      InsertLog::parse(good +
                       "garbage-line-not-enough-columns\n"
                       "2026-07-02T11:00:00Z\tacme\torg.gnome.Evolution\tcloud\tNaN\n");
  check(std::string(p) + "a short line and a non-integer length are skipped, the good rows kept",
        messy == rows);
  check(std::string(p) + "the empty text gives no rows", InsertLog::parse("").empty());
}

void ledgerInMemory(const std::function<void(const std::string&, bool)>& check) {
  const std::vector<InsertLogRow> rows = {
      {"2026-07-02T09:00:00Z", kA, "org.gnome.Evolution", false, 80},
      {"2026-06-20T09:00:00Z", kA, "org.gnome.Evolution", false, 80}};
  const std::vector<UsageEvent> events = {
      event("2026-07-03T08:00:00Z", "draft_insert", kB, "d"),
      event("2026-07-04T08:00:00Z", "hero_moment", kC, "hero", 3),
      event("2026-07-05T08:00:00Z", "brief_open", kA, "z"),
      event("2026-06-15T08:00:00Z", "draft_insert", kB, "d"),
  };
  const std::vector<CommitmentResolution> resolutions = {
      verdict(kA, "send the SOW", Status::done, "2026-07-02T12:00:00Z"),
      verdict(kB, "renew the retainer", Status::dismissed, "2026-07-02T12:00:00Z"),
      verdict(kC, "check the mockups", Status::snoozed, "2026-07-02T12:00:00Z", "2026-07-10"),
      verdict(kA, "wire the deposit", Status::done, "2026-06-25T12:00:00Z"),
  };
  // Expected from these inputs: replied 2 (the insert row of the 2nd and the draft_insert of the
  // 3rd), surfaced 1, cleared 1 (the done of the 2nd) and ready 1, together 5. The three June
  // records, the brief_open, the dismissal and the snooze add nothing.
  const auto payload = assemble(rows, events, resolutions, {{kC, "Hi \u2014 the mockups"}});
  const auto& entries = payload.entries;
  const auto any = [&](const std::function<bool(const LedgerEntry&)>& test) {
    return std::any_of(entries.begin(), entries.end(), test);
  };
  const auto p = std::string("ledger: ");
  check(p + "replied counts the in-window insert and the in-window typed reply (2)",
        payload.repliedCount == 2);
  check(p + "surfaced counts the hero moment (1)", payload.surfacedCount == 1);
  check(p + "cleared counts only the in-window done (dismissed and snoozed never count)",
        payload.clearedCount == 1);
  check(p + "ready counts the one prepared draft", payload.readyCount == 1);
  check(p + "nothing from before the window appears", !any([](const LedgerEntry& e) {
          return e.at == "2026-06-20T09:00:00Z" || e.at == "2026-06-25T12:00:00Z" ||
                 e.at == "2026-06-15T08:00:00Z";
        }));
  // The letter z is in no other sample text, so finding it would mean the brief_open event got an
  // entry.
  check(p + "a brief opening is not an accomplishment (no entry)",
        !any([](const LedgerEntry& e) { return text::contains(e.detail, "z"); }));
  // Ready entries have no time, so the first entry of another kind stands for the newest event.
  // The brief_open of the 5th is later than the hero moment of the 4th, but gives no entry and so
  // cannot lead.
  const auto firstTimed = std::find_if(entries.begin(), entries.end(),
                                       [](const LedgerEntry& e) { return e.kind != Kind::ready; });
  check(p + "the most recent event leads (the hero moment)",
        firstTimed != entries.end() && firstTimed->kind == Kind::surfaced &&
            firstTimed->at == "2026-07-04T08:00:00Z");
  check(p + "a cleared entry names the commitment (the key's text after '|')",
        any([](const LedgerEntry& e) {
          return e.kind == Kind::cleared && e.space == kA && e.detail == "send the SOW";
        }));
  check(p + "an entry shows its space's display name",
        any([](const LedgerEntry& e) { return e.space == kC && e.display == "Initech Ltd"; }));
  check(p + "the ready entry carries no timestamp",
        any([](const LedgerEntry& e) { return e.kind == Kind::ready && !e.at.has_value(); }));
  check(p + "the total is 5 and the payload is not empty",
        payload.totalCount() == 5 && !payload.isEmpty());

  std::vector<CommitmentResolution> nine;
  // Days go from 1 to 7 and stay at 7 for i = 7 and 8, which keeps all nine before the window's
  // end on the 8th. The first falls exactly on kSince, so a count of 9 also needs the start to be
  // inclusive.
  for (int i = 0; i < 9; ++i) {
    nine.push_back(verdict(kA, "item " + std::to_string(i), Status::done,
                           "2026-07-0" + std::to_string(std::min(i + 1, 7)) + "T00:00:00Z"));
  }
  // The count covers all the clears; the cap cuts only the lines.
  const auto capped = assemble({}, {}, nine, {});
  check(p + "nine clears count 9 while the lines stop at 8",
        capped.clearedCount == 9 &&
            capped.entries.size() == static_cast<std::size_t>(AccomplishmentLedger::cap));
  const auto quiet = assemble({}, {}, {}, {});
  check(p + "a window with nothing in it counts 0 everywhere and has no lines",
        quiet.totalCount() == 0 && quiet.entries.empty());
  const auto quietText = AccomplishmentLedger::renderPlain(quiet);
  check(p + "the empty receipt says 'Nothing new' and names no space",
        text::contains(quietText, "Nothing new") &&
            std::none_of(kDisplays.begin(), kDisplays.end(), [&](const auto& space) {
              return text::contains(quietText, space.first) ||
                     text::contains(quietText, space.second);
            }));
  check(p + "the receipt's text names what was cleared",
        text::contains(AccomplishmentLedger::renderPlain(payload), "send the SOW"));
}

void ledgerThroughFiles(const std::function<void(const std::string&, bool)>& check) {
  const SelftestFolder folder("lumo-retention-selftest-");
  // Without a folder of our own nothing is written, and both checks fail.
  const Workspace workspace = folder.workspace();
  UsageLedger usage(workspace);
  // The time is passed in rather than taken from the clock, so the event lands inside the fixed
  // window whatever day the test runs.
  usage.recordEvent("draft_insert", kA, "d", std::nullopt, std::nullopt,
                    *parseIso("2026-07-03T09:00:00Z"));
  const ResolutionLedger resolutions(workspace);
  resolutions.resolve(kA, "send the SOW", Status::done, std::nullopt, "2026-07-03T10:00:00Z");
  // Scaffolding makes the insert log empty (private from the start): no row is in it.
  const auto rows =
      InsertLog::parse(readFile(workspace.agentDir() / "insert-log.tsv").value_or(""));
  const auto payload = assemble(rows, usage.all(), resolutions.all(), {});
  const auto p = std::string("ledger(real): ");
  // rows must be empty, so the one reply can come only from the draft_insert event and not from a
  // line in the insert log.
  check(p + "a typed reply recorded in the usage ledger reads back as one reply",
        payload.repliedCount == 1 && rows.empty());
  check(p + "a done verdict recorded in the resolution ledger reads back as one clear",
        payload.clearedCount == 1);
}

void whispers(const std::function<void(const std::string&, bool)>& check) {
  // One item owed by others and three by the operator: one overdue on kToday, one due later, one
  // undated. The next checks for filtering, order, cap and count rest on this mix.
  const SwapPayload acme = swap(kA, "Acme Co",
                                {commitment("share the signed SOW", "they_owe"),
                                 commitment("send the revised quote", "i_owe", "2026-07-01"),
                                 commitment("send the deck", "i_owe", "2026-07-10"),
                                 commitment("follow up on intro", "i_owe")},
                                {"- reviewed pricing together"});
  const auto a = WhisperComposer::derive(acme, kToday);
  auto p = std::string("whisper: ");
  check(p + "the left-off line is the newest memory line, bullet stripped",
        a.leftOff == "reviewed pricing together");
  check(p + "only what the operator owes is listed (no they_owe)",
        std::none_of(a.owedHere.begin(), a.owedHere.end(),
                     [](const StoredCommitment& c) { return c.direction == "they_owe"; }));
  check(p + "the overdue item leads",
        !a.owedHere.empty() && a.owedHere.front().description == "send the revised quote");
  // The count ignores the cap: three items are owed while the list stops at cap, and the render
  // check further down expects the rest as "+1 more".
  check(p + "owedCount is the TOTAL i_owe count even though owedHere is capped at " +
            std::to_string(WhisperComposer::cap),
        a.owedCount == 3 && a.owedHere.size() == WhisperComposer::cap);
  check(p + "a space with memory and owed items gives a whisper", !a.isEmpty);

  p = "whisper.clean: ";
  check(p + "a source-file tag and the provenance tag are stripped",
        WhisperComposer::cleanMemoryLine(kStateLine) == "Built the validation instrument");
  // An absent value, not an empty string, marks a line with nothing worth showing.
  check(p + "an empty-template line cleans to nothing",
        !WhisperComposer::cleanMemoryLine(kTemplateLine));
  check(p + "a 'you owe:' line cleans to the bare follow-up",
        WhisperComposer::cleanMemoryLine(kOwedLine) == "follow up with Priya about the pilot");

  // The memory list runs from oldest to newest, so the template line is the newest here and derive
  // has to step back to the state line.
  const SwapPayload lab =
      swap("lab", "Research Lab", {commitment(kSelfTask, "i_owe")}, {kStateLine, kTemplateLine});
  const SwapPayload fresh = swap("fresh", "Fresh Start", {}, {});
  const auto labWhisper = WhisperComposer::derive(lab, kToday);
  const auto freshWhisper = WhisperComposer::derive(fresh, kToday);
  const auto aText = WhisperComposer::renderPlain(a);
  p = "whisper: ";
  check(p + "a newest line that cleans to nothing is skipped for the one before it",
        labWhisper.leftOff == "Built the validation instrument");
  check(p + "a fresh space gives an empty whisper", freshWhisper.isEmpty && !freshWhisper.leftOff &&
                                                        freshWhisper.owedHere.empty() &&
                                                        freshWhisper.owedCount == 0);
  check(p + "a fresh space renders as a fresh space",
        text::contains(WhisperComposer::renderPlain(freshWhisper), "fresh space"));
  check(p + "the render says where the operator left off",
        text::contains(aText, "Left off: reviewed pricing together"));
  check(p + "the render names what is owed and how many more",
        text::contains(aText, "You owe here: send the revised quote") &&
            text::contains(aText, "+1 more you owe here"));
  // What others owe does not fill a whisper: with no memory line either, the count is 0 and it
  // stays empty.
  const auto escrow = WhisperComposer::derive(
      swap("escrow", "Escrow Partners", {commitment("wire the deposit", "they_owe")}, {}), kToday);
  check(p + "a space where only others owe, with no memory, gives an empty whisper",
        escrow.owedCount == 0 && escrow.isEmpty);

  p = "whisper.cta: ";
  // The second argument says whether there is a draft target. A draft needs both that and an owed
  // reply: take away the target, or the owed item, and the button falls back to the evidence.
  const auto withTarget = WhisperComposer::cta(a, true, {});
  check(p + "an owed reply with a draft target offers a draft for its space",
        withTarget.action == WhisperAction::draft(kA));
  check(p + "the draft button reads 'Draft reply \u21A9'",
        withTarget.title == "Draft reply \u21A9");
  const auto noTarget = WhisperComposer::cta(a, false, {});
  check(p + "without a draft target the button shows the evidence, never a draft",
        noTarget.action == WhisperAction::showEvidence(kA));
  const auto memoryOnly = WhisperComposer::cta(
      WhisperComposer::derive(swap(kC, "Initech Ltd", {}, {"- shipped the avatars draft"}), kToday),
      true, {});
  check(p + "with nothing owed the button shows the evidence",
        memoryOnly.action == WhisperAction::showEvidence(kC));
  check(p + "that button reads 'Show me \u21A9'", memoryOnly.title == "Show me \u21A9");
  // Target and owed item are both there, yet a draft must not be offered, because the item is the
  // operator's own work. Three titles are accepted, so the check pins down what the button is not,
  // rather than which one it shows.
  const auto selfTask = WhisperComposer::cta(
      WhisperComposer::derive(swap("lab", "Research Lab", {commitment(kSelfTask, "i_owe")},
                                   {"- scoring the journal file"}),
                              kToday),
      true, {});
  check(p + "an owed task of the operator's own is never a draft",
        selfTask.action.kind != WhisperAction::Case::draft &&
            (selfTask.title == "Start it \u21A9" ||
             selfTask.title == "Pick up where you left off \u21A9" ||
             selfTask.title == "Show me \u21A9"));

  p = "whisper.recall: ";
  WhisperRecall recall;
  check(p + "a new recall holds nothing and has no menu title",
        !recall.isRecallable() && !recall.menuTitle());
  // Only a whisper that was shown (not empty) is remembered.
  if (!a.isEmpty) recall.remember(acme, a, 0.8);
  // The exact comparison of doubles holds only if the confidence is stored unchanged.
  check(p + "a shown whisper is remembered with its swap and confidence",
        recall.isRecallable() && recall.swap == acme && recall.confidence == 0.8);
  check(p + "the menu offers to reopen it by the space's name",
        recall.menuTitle() == "Reopen last whisper \u2014 Acme Co");
  // The isEmpty test at the call keeps an empty whisper out; remember is not reached for it, so
  // acme and 0.8 must still be held.
  if (!freshWhisper.isEmpty) recall.remember(fresh, freshWhisper, 0.9);
  check(p + "an empty whisper is never remembered",
        recall.swap && recall.swap->spaceID == kA && recall.confidence == 0.8);
  const auto labAgain = WhisperComposer::derive(lab, kToday);
  if (!labAgain.isEmpty) recall.remember(lab, labAgain, 0.7);
  // The recall has room for one whisper: lab overwrites acme, and the menu title follows the new
  // swap.
  check(p + "the next shown whisper replaces it",
        recall.swap && recall.swap->spaceID == "lab" &&
            recall.menuTitle() == "Reopen last whisper \u2014 Research Lab");

  p = "whisper.timing: ";
  // The ceiling of 6 s applies to organic requests only: infinity becomes 6.0 and 3.5 stays 3.5,
  // while a summoned card asking for 6.0 gets 30.0.
  check(p + "an unbounded organic request is clamped to 6 s",
        Interstitial::presentSeconds(std::numeric_limits<double>::infinity(), false) == 6.0);
  check(p + "a shorter organic request passes through",
        Interstitial::presentSeconds(3.5, false) == 3.5);
  check(p + "a summoned card gets the 30 s read window",
        Interstitial::presentSeconds(6.0, true) == 30.0);
}

}  // namespace

void runRetentionSelftest(const std::function<void(const std::string&, bool)>& check) {
  insertLog(check);
  ledgerInMemory(check);
  ledgerThroughFiles(check);
  whispers(check);
}

}  // namespace lumo
