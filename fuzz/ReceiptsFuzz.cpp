// The records a receipt is assembled from: the input up to its first NUL byte is the
// insert log, the rest both the usage ledger and the resolution ledger; every row read
// goes through the accomplishment ledger. Usage events are read back from their encoding.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/briefs/AccomplishmentLedger.hpp"
#include "kit/hands/InsertLog.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/UsageLedger.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace(fuzz::scratch());
  const auto [insertLog, ledgers] = fuzz::split(fuzz::text(data, size));
  const auto agent = workspace.agentDir();

  const auto rows = InsertLog::parse(insertLog);
  fuzz::write(agent / "usage-ledger.jsonl", ledgers);
  const auto events = UsageLedger(workspace).all();
  for (const auto& event : events) {
    const auto again = parseJson(event.toJson().dump());
    fuzz::expect(again && UsageEvent::fromJson(*again) == event,
                 "usage event changed when read back");
  }
  fuzz::write(agent / "commitment-resolutions.json", ledgers);
  const auto resolutions = ResolutionLedger(workspace).all();

  const std::map<std::string, std::string> ready = {{"acme", "Follow up with Ana"}};
  const auto payload = AccomplishmentLedger::assemble(
      rows, events, resolutions, ready, [](const std::string& space) { return space + "!"; },
      "2026-06-29T00:00:00Z", "2026-07-06T00:00:00Z", "This week");
  AccomplishmentLedger::renderPlain(payload);
  return 0;
}
