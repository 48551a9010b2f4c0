// What the hands keep and are handed: an action script, action-ledger lines as a whole
// ledger file, and the gate's state file, each read back from its own encoding.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/hands/ActionGate.hpp"
#include "kit/hands/ActionLedger.hpp"
#include "kit/hands/ActionScript.hpp"
#include "kit/hands/GateStateStore.hpp"

using namespace lumo;

// Gives the same bytes to each reader in turn: as one ledger line, as a whole ledger file, as a
// gate file, and last as JSON for a script and a snapshot. The static stores keep their paths from
// one input to the next, and every write replaces the bytes of the input before.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ActionLedger ledger(fuzz::scratch() / "action-ledger.jsonl");
  static const GateStateStore gate(fuzz::scratch() / "hands-gate-state.json");
  static const GateStateStore resaved(fuzz::scratch() / "hands-gate-state-again.json");
  const auto input = fuzz::text(data, size);

  if (const auto entry = ActionLedgerEntry::decodeLine(input)) {
    const auto line = entry->encodeLine();
    fuzz::expect(line.has_value(), "a decoded ledger entry does not encode");
    // The right side is the optional itself, so a line that no longer decodes fails here just as a
    // changed value does.
    fuzz::expect(ActionLedgerEntry::decodeLine(*line) == entry,
                 "ledger entry changed when read back");
    entry->isUndoable();
  }
  fuzz::write(ledger.url(), input);
  const auto entries = ledger.all();
  ActionLedger::undoneIDs(entries);
  if (!entries.empty()) ledger.session(entries.front().sessionID.value_or(""));

  fuzz::write(gate.url(), input);
  const auto lanes = gate.load();
  // Saved to a second file, so the next load reads what save wrote, not the input.
  resaved.save(lanes);
  fuzz::expect(resaved.load() == lanes, "gate state changed when read back");

  const auto json = parseJson(input);
  if (!json) return 0;
  if (const auto script = fuzz::decode<ActionScript>(*json)) {
    fuzz::roundTrip(*script, "action script changed when read back");
    ActionGate::stepFloor(script->steps);
  }
  if (const auto snapshot = fuzz::decode<WorldSnapshot>(*json))
    fuzz::roundTrip(*snapshot, "world snapshot changed when read back");
  return 0;
}
