// Stored calls: a record file in the call history as the store lists it, and the same
// bytes as a record, an artifact, a segment and a transcript, each round-tripped; the
// bytes as pasted transcript lines too.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/calls/CallRecord.hpp"
#include "kit/calls/CaptureHealth.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CallHistoryStore store(fuzz::scratch() / "calls");
  const auto input = fuzz::text(data, size);

  const auto lines = TranscriptBuffer::parse(input);
  fuzz::expect(TranscriptBuffer::parse(lines.attributedBlock()) == lines,
               "transcript lines changed when read back");
  captureSideFromRawValue(input);

  const std::string name = "2026-07-01T09-00-00Z-acme.json";
  fuzz::write(store.dir() / name, input);
  store.list();

  const auto json = parseJson(input);
  if (!json) return 0;
  if (const auto record = fuzz::decode<CallRecord>(*json)) {
    fuzz::roundTrip(*record, "call record changed when read back");
    record->durationSeconds();
    record->artifact.rendered();
  }
  if (const auto artifact = fuzz::decode<CallArtifact>(*json))
    fuzz::roundTrip(*artifact, "call artifact changed when read back");
  if (const auto segment = fuzz::decode<CallSegment>(*json))
    fuzz::roundTrip(*segment, "call segment changed when read back");
  if (const auto buffer = fuzz::decode<TranscriptBuffer>(*json))
    fuzz::roundTrip(*buffer, "transcript changed when read back");
  if (const auto side = fuzz::decode<CaptureSide>(*json))
    fuzz::roundTrip(*side, "capture side changed when read back");
  return 0;
}
