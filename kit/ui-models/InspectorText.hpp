#pragma once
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
  static std::string auditTime(const AuditRow& row);      // "09:00–09:20"
  static std::string auditDuration(const AuditRow& row);  // "20m" or "—"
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

  static constexpr const char* detailPrompt =
      "Select an entry to see exactly what left the device.";
};

}  // namespace lumo
