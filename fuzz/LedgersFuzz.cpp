// Every decision ledger, the usage ledger, the staged-block ledger and the call meter
// reading the same bytes as their file; the resolution and snooze decoders that read
// straight into records decode every list they accept as the document path and the
// record-by-record read do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include "fuzz/FuzzInput.hpp"
#include "kit/extraction/StagedBlockLedger.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/PolicyLedger.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/CallMeter.hpp"
#include "kit/model/UsageLedger.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace(fuzz::scratch());
  const auto input = fuzz::text(data, size);
  const auto agent = workspace.agentDir();

  // Where the one-pass decoders read a list, the document path reads the same (it builds a
  // value per byte or two, so only up to a megabyte), and the record-by-record read agrees.
  const bool small = input.size() <= (1u << 20);
  if (const auto r = decodeResolutionList(input)) {
    if (small && r != LedgerFile::decodeAsDocument<CommitmentResolution>(input)) std::abort();
    const auto byRecord = LedgerFile::decodeByRecord<CommitmentResolution>(input);
    if (!byRecord || byRecord->records != *r || byRecord->setAside != 0) std::abort();
  }
  if (const auto s = decodeSnoozeList(input)) {
    if (small && s != LedgerFile::decodeAsDocument<SnoozeEntry>(input)) std::abort();
    const auto byRecord = LedgerFile::decodeByRecord<SnoozeEntry>(input);
    if (!byRecord || byRecord->records != *s || byRecord->setAside != 0) std::abort();
  }

  fuzz::write(agent / "commitment-rejections.json", input);
  RejectionLedger(workspace).all();
  fuzz::write(agent / "commitment-resolutions.json", input);
  ResolutionLedger(workspace).all();
  fuzz::write(agent / "snoozed.json", input);
  SnoozeLedger(workspace).all();
  fuzz::write(agent / "policy-ledger.json", input);
  PolicyLedger(workspace).all();
  fuzz::write(agent / "usage-ledger.jsonl", input);
  UsageLedger(workspace).all();
  fuzz::write(agent / "distill" / "2026-07-01.json", input);
  StagedBlockLedger(workspace).entries("2026-07-01");
  fuzz::write(agent / "call-meter.json", input);
  CallMeter(agent / "call-meter.json").todayCount("2026-07-01");
  return 0;
}
