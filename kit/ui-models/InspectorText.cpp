/*
 * Turns the inspector's rows into the strings its window shows. The functions keep no state
 * between calls and do no file access; what they need arrives as arguments, and a missing value
 * becomes a dash or another fixed placeholder instead of an error. Where several conditions can
 * hold at once, as with a refused entry of a sealed space, the order of the tests decides which
 * wording wins.
 */
#include "kit/ui-models/InspectorText.hpp"

#include <cmath>
#include <cstdio>
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"

namespace lumo {
namespace {

// Only exactly 1 is singular, so 0 gives "0 facts". The plural is a plain "s", which limits the
// words that can be passed.
std::string counted(int n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::string InspectorText::countsLine(const SpaceRow& row) {
  return counted(row.commitmentCount, "commitment") + "  ·  " +
         counted(row.memoryLineCount, "fact");
}

std::string InspectorText::hhmm(const std::string& stamp) {
  const auto t = stamp.find('T');
  // Sixteen characters is the length of a stamp up to its minutes, as in "2026-12-12T09:05". The
  // digits are not checked, and substr returns fewer than five characters when the "T" stands near
  // the end.
  if (stamp.size() <= 15 || t == std::string::npos) return "--:--";
  return stamp.substr(t + 1, 5);
}

std::string InspectorText::auditSummary(const std::string& day, const std::vector<AuditRow>& rows) {
  // Returning here also keeps the percentage below from dividing by zero.
  if (rows.empty()) return day + " — nothing captured yet";
  const int count = static_cast<int>(rows.size());
  int filed = 0;
  for (const auto& row : rows) filed += row.space ? 1 : 0;
  // lround takes halves away from zero: 1 of 8 filed is 12.5 and shows as 13%.
  const long pct = std::lround(100.0 * filed / count);
  return day + " — " + counted(count, "run") + " · " + std::to_string(filed) + "/" +
         std::to_string(count) + " filed (" + std::to_string(pct) + "%)";
}

std::string InspectorText::localHhmm(const std::string& stamp) {
  const auto t = parseIso(stamp);
  if (!t) return "--:--";
  // Room for five characters and the terminating null; snprintf would cut anything longer instead
  // of overrunning.
  char out[6];
  std::snprintf(out, sizeof out, "%02d:%02d", localHour(*t), localMinute(*t));
  return out;
}

std::string InspectorText::auditTime(const AuditRow& row) {
  return localHhmm(row.at) + "–" + localHhmm(row.until);
}

std::string InspectorText::auditDuration(const AuditRow& row) {
  if (!row.minutes) return "—";
  // Minutes are whole and truncated: a run shorter than one reads as such, not as none.
  return *row.minutes < 1 ? "<1m" : std::to_string(*row.minutes) + "m";
}

std::string InspectorText::auditSpace(const AuditRow& row) {
  return row.space.value_or("?? unknown");
}

std::string InspectorText::egressSpace(const EgressRow& row) {
  // Tested before the seal, so an entry without a space shows the dash alone, never a lock.
  if (!row.entry.space) return "—";
  return (row.sealed ? "🔒 " : "") + *row.entry.space;
}

std::string InspectorText::egressAllowed(const EgressRow& row) {
  return row.entry.allowed ? "✓" : "⛔";
}

std::string InspectorText::egressSha(const EgressRow& row) {
  // substr shortens to what is there, so a hash of under 16 characters comes back whole.
  return row.entry.payloadSHA256.substr(0, 16);
}

bool InspectorText::egressDimmed(const EgressRow& row) { return !row.entry.allowed || row.sealed; }

std::string InspectorText::egressDetailLabel(const EgressRow& row) {
  const auto& e = row.entry;
  // Refusal is tested first: a blocked entry whose space is also sealed reads as blocked, because
  // the sealed wording speaks of egress that did happen.
  if (!e.allowed) return "⛔ blocked at the egress guard — nothing was ever sent.";
  if (row.sealed)
    return "⚠︎ recorded egress for a space now sealed on-device-only — this should not "
           "recur.";
  return e.model + " · " + std::to_string(e.byteCount) + " bytes · " + e.ts;
}

std::string InspectorText::payloadDetail(const EgressRow& row, const SidecarPayload& payload,
                                         bool onDisk) {
  // What the payload itself says comes first; onDisk and the entry's allowed flag only matter once
  // it is neither present nor purged.
  if (const auto* present = std::get_if<SidecarPresent>(&payload)) {
    // Bytes that are not valid UTF-8 are described by their count, so the pane never receives text
    // it cannot decode.
    if (text::isValidUtf8(present->bytes)) return present->bytes;
    return "(" + std::to_string(present->bytes.size()) + " bytes, not UTF-8-readable)";
  }
  if (const auto* purged = std::get_if<SidecarPurged>(&payload)) {
    return "— purged " + purged->at + " (forget cascade or manual purge) · no recoverable bytes —";
  }
  if (onDisk) return "— sealed payload on disk · it does not open with this computer's key —";
  return row.entry.allowed ? "— no sidecar on disk · never retained —"
                           : "— blocked attempt · no bytes were ever sealed —";
}

std::string InspectorText::verdict(bool verified) {
  return verified ? "Chain verified — no entry has been edited, deleted, or reordered."
                  : "⚠︎ CHAIN BROKEN — an entry was edited, deleted, or reordered.";
}

std::string InspectorText::factDescription(const FactRow& row) {
  // rfind with position 0 tests the prefix only. A commitment's wording is left alone even if it
  // begins with a dash, since there the dash belongs to the text.
  if (row.kind == FactRow::Kind::memoryOnly && row.description.rfind("- ", 0) == 0)
    return row.description.substr(2);
  return row.description;
}

std::string InspectorText::factDirection(const FactRow& row) {
  if (!row.direction) return "—";
  // Every stored direction other than "i_owe" reads as "they owe"; only an absent one gives the
  // dash.
  return *row.direction == "i_owe" ? "you owe" : "they owe";
}

std::string InspectorText::factDue(const FactRow& row) { return row.dueDate.value_or("—"); }

std::string InspectorText::factSource(const FactRow& row) {
  // The kind settles it before the source field is looked at.
  if (row.kind == FactRow::Kind::memoryOnly) return "ingest";
  return row.source ? toString(*row.source) : "—";
}

std::string InspectorText::factProvenance(const FactRow& row) {
  return row.provenance.value_or("—");
}

std::string InspectorText::factsHeader(const std::optional<std::string>& selected,
                                       const std::vector<SpaceRow>& spaces) {
  if (!selected) return "All spaces";
  for (const auto& row : spaces) {
    // Isolated, so a right-to-left name heads the page where an English one does.
    if (row.id == *selected) return text::isolatedIfRightToLeft(row.display);
  }
  // Reached when the selected id has no row in the list; the id still gives the page a heading.
  return *selected;
}

std::optional<std::string> InspectorText::editedWording(const std::string& typed,
                                                        const std::string& current) {
  std::string trimmed = text::trimWhitespace(typed);
  // The comparison uses the trimmed text, so adding spaces around the current wording counts as no
  // change.
  if (trimmed.empty() || trimmed == current) return std::nullopt;
  return trimmed;
}

const std::vector<CloudPolicy>& InspectorText::policyOrder() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<CloudPolicy> order = {CloudPolicy::cloudOK, CloudPolicy::redacted,
                                                 CloudPolicy::onDeviceOnly};
  return order;
}

std::string InspectorText::mergeMessage(const SpaceRow& mergedAway) {
  return "Merge “" + mergedAway.display + "” into…";
}

std::string InspectorText::purgeMessage(const std::string& space) {
  return "Purge " + space + "'s egress payloads?";
}

std::string InspectorText::purgeInfo(const std::string& space) {
  return "Deletes the retained (redacted) bytes for every recorded egress attributed to " + space +
         ", replacing each with a tombstone. The chain itself is untouched — verification "
         "still passes. This cannot be undone from here.";
}

}  // namespace lumo
