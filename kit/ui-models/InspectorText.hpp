#pragma once
#include <optional>
#include <string>
#include <vector>
#include "kit/model/EgressLedger.hpp"
#include "kit/ui-models/InspectorRows.hpp"

namespace lumo {

// The words the inspector window shows, decided here so the window only draws them.
struct InspectorText {
  // Rail second line: "2 commitments  ·  1 fact".
  static std::string countsLine(const SpaceRow& row);

  // "HH:mm" of an ISO stamp (the 5 characters after the first "T"), else "--:--".
  static std::string hhmm(const std::string& stamp);
  // "<day> — N run(s) · F/N filed (P%)", or "<day> — nothing captured yet".
  static std::string auditSummary(const std::string& day, const std::vector<AuditRow>& rows);
  // "HH:mm" of an ISO stamp in the local time zone, else "--:--".
  static std::string localHhmm(const std::string& stamp);
  static std::string auditTime(const AuditRow& row);      // "09:00–09:20", local time
  static std::string auditDuration(const AuditRow& row);  // "20m", "<1m" or "—"
  static std::string auditSpace(const AuditRow& row);     // the id or "?? unknown"

  static std::string egressSpace(const EgressRow& row);    // "🔒 acme", "acme" or "—"
  static std::string egressAllowed(const EgressRow& row);  // "✓" or "⛔"
  static std::string egressSha(const EgressRow& row);      // first 16 hex digits
  // True when the row reads in the dimmed colour: refused, or its space sealed now.
  static bool egressDimmed(const EgressRow& row);
  static std::string egressDetailLabel(const EgressRow& row);
  // What the detail pane shows for the entry's payload; `onDisk` tells a payload sealed
  // under another key from one never retained.
  static std::string payloadDetail(const EgressRow& row, const SidecarPayload& payload,
                                   bool onDisk);
  static std::string verdict(bool verified);

  // Facts page.
  static std::string factDescription(const FactRow& row);  // a memory line without its "- "
  static std::string factDirection(const FactRow& row);    // "you owe", "they owe" or "—"
  static std::string factDue(const FactRow& row);          // as stored, or "—"
  static std::string factSource(const FactRow& row);       // "ingest", … or "—"
  static std::string factProvenance(const FactRow& row);   // the label, or "—"
  // The chosen space's name, the id when it is not listed, or "All spaces".
  static std::string factsHeader(const std::optional<std::string>& selected,
                                 const std::vector<SpaceRow>& spaces);
  // What an edit saves: the trimmed text, or nullopt when blank or unchanged.
  static std::optional<std::string> editedWording(const std::string& typed,
                                                  const std::string& current);
  // The policies in the order the policy list offers them.
  static const std::vector<CloudPolicy>& policyOrder();

  static std::string mergeMessage(const SpaceRow& mergedAway);  // "Merge “Acme” into…"
  static std::string purgeMessage(const std::string& space);
  static std::string purgeInfo(const std::string& space);

  static constexpr const char* factsEmpty =
      "No facts yet in this space — Lumo fills this in as it reads your day.";
  static constexpr const char* searchPlaceholder = "Search facts & commitments…";
  static constexpr const char* mergeInfo =
      "Combines commitments, facts, and history into the survivor. This space's own folder "
      "is removed. Undo is not automatic — merges are meant to be deliberate.";
  // Over the reason a merge did not happen (the maintenance's own words).
  static constexpr const char* mergeRefusedMessage = "Nothing was merged";
  // Why, while the window's own forget of a fact is still scrubbing.
  static constexpr const char* mergeDuringForget =
      "a forget is under way in this window; merge once it has ended";
  // The facts page's message line while that forget runs.
  static constexpr const char* forgetting = "Forgetting…";
  static constexpr const char* editMessage = "Edit fact";
  static constexpr const char* editInfo =
      "Rewrites this fact everywhere it's referenced (commitment + confirmed memory line + "
      "any prior keep/reject decision).";
  static constexpr const char* deleteMessage = "Forget this fact?";
  static constexpr const char* deleteInfo =
      "Removes it from memory, the write-gate, and any journal record of the same "
      "obligation. This cannot be undone from here.";
  static constexpr const char* refileMessage = "Refile to…";
  static constexpr const char* refileInfo =
      "Moves this fact (and its source journal attribution) to the right space.";
  static constexpr const char* forgetRunMessage = "Forget this run?";
  static constexpr const char* forgetRunInfo =
      "Lumo will act as if it never saw this. This cannot be undone from here.";
  static constexpr const char* auditEmpty = "Nothing captured yet today.";
  static constexpr const char* egressEmpty =
      "Nothing recorded yet.\nLumo hasn't sent anything off this computer — this tab fills in "
      "the moment it does.";

  static constexpr const char* detailPrompt =
      "Select an entry to see exactly what left the device.";
};

}  // namespace lumo
