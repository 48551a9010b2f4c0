/*
 * Builds the accomplishment cards' data and wording from a workspace's files. payload gathers the
 * insert log, usage events, verdicts and ready drafts and leaves the choice and order of entries
 * to AccomplishmentLedger::assemble. rowText then turns one entry into a glyph, a colour and a
 * line, and accessibilityLabel joins those same lines into one spoken text. Nothing is kept
 * between calls.
 */
#include "kit/ui-models/LedgerCards.hpp"

#include <chrono>

#include "kit/base/Defaults.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"

namespace lumo {

// The stamp is not checked, so one later than now comes back too and the window may start in the
// future.
std::string LedgerCards::windowStart(const Defaults& defaults, TimePoint now) {
  if (auto stamp = defaults.optionalString(lastShownKey)) return *stamp;
  return formatIso(now - std::chrono::seconds(86400));
}

// The switch is at noon: hour 11 still gives the sleep line, hour 12 the other.
std::string LedgerCards::awayHeadline(int localHour) {
  return localHour < 12 ? "While you slept, Lumo:" : "Since you last looked, Lumo:";
}

AccomplishmentPayload LedgerCards::payload(const Workspace& workspace,
                                           const std::map<std::string, std::string>& readyDrafts,
                                           const std::string& since, const std::string& until,
                                           const std::string& headline) {
  // Stays empty when the file is missing or reading it throws; the receipt is then made from the
  // other sources alone.
  std::string insertLog;
  try {
    if (auto bytes = readFile(workspace.agentDir() / "insert-log.tsv")) insertLog = *bytes;
  } catch (const std::exception&) {
    // An unreadable log contributes nothing.
  }
  // A space's name is read from its header once per receipt, not once per record.
  std::map<std::string, std::string, std::less<>> names;
  // Holds names and workspace by reference, so it must not outlive this call.
  const auto displayName = [&](const std::string& space) -> std::string {
    auto it = names.find(space);
    if (it == names.end()) it = names.emplace(space, workspace.spaceDisplay(space)).first;
    return it->second;
  };
  return AccomplishmentLedger::assemble(InsertLog::parse(insertLog), UsageLedger(workspace).all(),
                                        ResolutionLedger(workspace).all(), readyDrafts, displayName,
                                        since, until, headline);
}

LedgerCards::RowText LedgerCards::rowText(const LedgerEntry& e) {
  using K = LedgerEntry::Kind;
  // The space's name and a cleared task's words are the person's: set apart, so a
  // right-to-left name neither turns the line around nor carries " \u2014 cleared" with it.
  const std::string name = text::isolatedIfRightToLeft(e.display);
  switch (e.kind) {
    case K::replied:
      return {"\u2713", PaletteColor::white82, name + " \u2014 " + e.detail};
    case K::surfaced:
      return {"\u2726", PaletteColor::accent, name + " \u2014 " + e.detail};
    case K::cleared:
      return {"\u2713", PaletteColor::white82,
              name + " \u2014 cleared \"" + text::isolatedIfRightToLeft(e.detail) + "\""};
    case K::ready:
      return {"\u2192", PaletteColor::white50, name + " \u2014 " + e.detail};
  }
  // Reached only by a kind outside the enum, which gives an empty row.
  return {"", PaletteColor::white82, ""};
}

std::string LedgerCards::accessibilityLabel(const AccomplishmentPayload& payload,
                                            const std::optional<std::string>& toggle) {
  std::string label = payload.headline;
  if (payload.entries.empty()) {
    label += ". Nothing new.";
  } else {
    // Only the first shownEntries are read out: with eight entries, the last two are left out
    // without a word.
    for (std::size_t i = 0; i < payload.entries.size() && i < shownEntries; ++i)
      label += ". " + rowText(payload.entries[i]).text;
  }
  if (toggle) label += ". " + *toggle;
  return label;
}

}  // namespace lumo
