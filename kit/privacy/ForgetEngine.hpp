#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include "kit/base/Time.hpp"
#include "kit/memory/MemoryStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EgressLedger.hpp"

namespace lumo {

// What to forget. Days are "yyyy-MM-dd" local day keys, as the journals name their files.
struct ForgetToday {
  std::string day;
  bool operator==(const ForgetToday&) const = default;
};
struct ForgetRange {
  std::string from;  // both ends included; `from` after `to` matches nothing
  std::string to;
  bool operator==(const ForgetRange&) const = default;
};
struct ForgetSpace {
  std::string space;
  bool operator==(const ForgetSpace&) const = default;
};
struct ForgetFact {
  std::string space;
  std::string description;  // exact: case and spacing matter
  bool operator==(const ForgetFact&) const = default;
};
struct ForgetLastHour {
  bool operator==(const ForgetLastHour&) const = default;
};
using ForgetScope = std::variant<ForgetToday, ForgetRange, ForgetSpace, ForgetFact, ForgetLastHour>;

// What a forget erased, and what it could not.
struct PurgeReport {
  std::int64_t journals = 0;        // observations dropped from both journals
  std::int64_t facts = 0;           // store + staged + MEMORY.md lines (space: what it held)
  std::int64_t drafts = 0;          // as the draft seam reported
  std::int64_t egressSidecars = 0;  // as the egress seam reported
  std::int64_t spacesRemoved = 0;   // 1 for the space scope
  std::int64_t backupsPurged = 0;   // snapshots changed
  // Places that still hold what was to go (day files or snapshots that could not be
  // rewritten, folders or copies that could not be deleted); each is logged.
  std::int64_t leftBehind = 0;
  // Of `journals`, the runs dropped from the day journal (window scopes).
  std::int64_t dayJournalRuns = 0;
  // Sealed payloads of sent requests that stayed because the egress ledger does not read
  // (nothing tells whose or when they are); each may hold what was to go.
  std::int64_t egressKept = 0;
  // Forgets cut short earlier that this one finished first ("the space tarnby",
  // "2026-07-01"); what they erased is in the counts above.
  std::vector<std::string> finished;
  // Of `leftBehind`, sealed journal lines this process could not open: for want of the
  // journal key (the forget stays pending until a process holding it finishes it), or
  // sealed under another key (no one can open them; nothing to try again).
  std::int64_t sealedUnopened = 0;
  std::int64_t sealedForeign = 0;
  // The record of unfinished forgets could not be written (a full disk): what could go
  // went, and the rest is tried again by the next forget or finisher in this process.
  bool unmarked = false;

  // "Removed 3 journals, 2 facts, 0 drafts · scrubbed 1 backup · 1 not erased (see log)
  // · 2 sent payloads kept: the egress ledger does not read"; the last three parts only
  // when above zero; then "· the rest is tried again at the next use" when unmarked, and
  // "· finished the interrupted forget of the space tarnby" for each forget finished first.
  std::string render() const;
  // After forgetting today: "Removed 12 runs of today's journal, 2 facts, 0 drafts, 1 sent
  // payload …", counting the day journal's runs (what the person knows as today's
  // journal) and the payloads of what was sent today.
  std::string renderToday() const;

  bool operator==(const PurgeReport&) const = default;
};

// Where drafts kept for spaces are purged. nullopt or an empty set purges nothing.
class DraftPurging {
 public:
  virtual ~DraftPurging() = default;
  virtual int purge(const std::optional<std::set<std::string>>& spaces) = 0;
};

// For callers with no drafts to purge.
struct NoDraftPurge final : DraftPurging {
  int purge(const std::optional<std::set<std::string>>&) override { return 0; }
};

// For callers with no egress ledger to purge.
struct NoEgressSidecarPurge final : EgressSidecarPurging {
  int purge(const std::optional<std::set<std::string>>&) override { return 0; }
  bool reachesPayloads() const override { return false; }
};

// Makes the assistant forget a day, a range of days, the last hour, one fact or a whole
// space, in every place the workspace keeps it: both journals, the memory store, staged
// queues, MEMORY.md, the decision ledgers, snooze marks, the dismissed-proposal list, the
// resolution trace, usage events, staged-block entries, call notes (by the start and
// space their file names carry), merge archives of the space and of the spaces merged into
// it (space scope), every backup snapshot (every scope, each scrubbed as the live
// workspace is), drafts and retained egress payloads (through the seams).
//
// A scope is matched the same way everywhere: a fact is its own records, runs and
// MEMORY.md lines (isLineOfFact), never a line that merely holds its words; a window takes
// the lines its kept items wrote. A set-aside ".corrupt-*" copy is the person's data: the
// records a scope names are cut out of it and the copy stays (the space's own folder
// still goes whole with the space).
//
// The egress chain file keeps its lines: its hashes cover them, so they are the one place
// that may still name a forgotten space (their payloads become tombstones).
//
// Stateless but for the forgets this process could not mark (see finishInterrupted); runs
// on the caller's thread. Cross-process safety comes from each file's own lock and one
// lock for running forgets; store and queue scopes are filtered in one locked
// read-modify-write.
struct ForgetEngine {
  // Throws lumo::Error "forget refused: …" before touching anything for an unsafe space
  // id (space and fact scopes) or a day that is not a "yyyy-MM-dd" date. Otherwise the
  // one failure passed on is the store refusing to write a fact or window scope back
  // (what was done before stays done); every other failure is absorbed and, where it
  // leaves data behind, counted in `leftBehind`. `now` matters only to the last hour.
  static PurgeReport forget(const ForgetScope& scope, const Workspace& workspace,
                            MemoryStore& store, TimePoint now, DraftPurging& drafts,
                            EgressSidecarPurging& egress);

  // Every forget names its scope in agent/forget-pending.json before it erases anything
  // and takes the name out after its last step (a space's folder goes last of all): a
  // forget cut short (killed, crashed) stays marked. One that left something behind that
  // another try may erase (a full disk, no journal key) stays marked too. On a full disk
  // the mark goes into room kept for it beside the record (made at every forget and
  // finisher); one whose mark could not be written even so runs all the same and is kept
  // by this process to be tried again.
  // A fact is marked by its space and salted hashes of its wording, never its words.
  //
  // This finishes every marked forget its seams can finish whole (a window or a space only
  // with seams that reach sent payloads; the others stay marked for a finisher that can);
  // `finished` names them, and the caller tells the person. forget() does the same first
  // when its egress seam reaches payloads (callers without one report nothing finished),
  // and its report counts only its own scope. One forget or finisher runs at a time per
  // workspace (across processes), so two never claim one forget.
  // Best run once the journal key is in: sealed runs can only be found with it.
  static PurgeReport finishInterrupted(const Workspace& workspace, MemoryStore& store,
                                       DraftPurging& drafts, EgressSidecarPurging& egress);

  // The forgets marked and not finished, in words for the person ("the space tarnby",
  // "2026-07-01", "a fact of tarnby"); a fact's own words are never repeated. A record
  // that does not read (set aside as agent/forget-pending.json.corrupt-…, its entries
  // that read carried over) is named too, as long as it is there.
  static std::vector<std::string> pending(const Workspace& workspace);

  // Whether a MEMORY.md line is the fact's own: the line keeping it wrote ("- you owe: <it>
  // (due …) ⟨confirmed⟩"), a "- " line whose one field is exactly its wording, or the whole
  // line itself (a notes-only fact). Never a line that merely contains its words:
  // forgetting "Call Ann" keeps "- Call Annabel back" and "- you owe: Call Ann's lawyer".
  static bool isLineOfFact(std::string_view line, const std::string& description);

  // Drops the "- " lines of the space's MEMORY.md for which `drop` holds (lines as every
  // reader reads them: personLines), keeping every other line's bytes in order, and
  // rewrites the file atomically only when one went. Returns how
  // many went (0 when the file cannot be read or the id is unsafe).
  static int removeMemoryLines(const Workspace& workspace, const std::string& space,
                               const std::function<bool(std::string_view)>& drop);
};

}  // namespace lumo
