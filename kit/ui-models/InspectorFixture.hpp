#pragma once
// The small fixed fixture the inspector previews open on: a redacted and a sealed space
// with commitments, a memory-only line, today's three captured runs and an egress ledger
// holding an allowed entry with a redaction, a purged one and a refused one.
#include "kit/base/Time.hpp"

namespace lumo {

class Workspace;
class DayJournal;
class EgressLedger;

struct InspectorFixture {
  static constexpr const char* operatorName = "Preview";

  // Writes the fixture into `workspace`: every step runs even when an earlier one failed,
  // and no error leaves. The runs go to `journal` under the local day of `now`; the egress
  // entries only when a ledger is given (it has a key). Not idempotent: a second seed adds
  // the commitments, memory line, runs and entries again.
  static void seed(const Workspace& workspace, const DayJournal& journal, EgressLedger* ledger,
                   TimePoint now);
};

}  // namespace lumo
