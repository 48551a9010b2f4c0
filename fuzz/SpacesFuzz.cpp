// What the spaces keep on disk: the same bytes as a folder's sync state, a space's
// signals file, the resolve trace log and the dismissed proposals, each decoded value read
// back from its own encoding.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/spaces/DismissStore.hpp"
#include "kit/spaces/ResolveTrace.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/spaces/SpaceSignals.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace(fuzz::scratch());
  static const SyncStateStore sync(workspace);
  static const SignalsStore signals(workspace);
  static const TraceLog traces(workspace);
  static const DismissStore dismissed(workspace);
  static const std::filesystem::path folder = fuzz::scratch() / "notes";
  const auto input = fuzz::text(data, size);

  fuzz::write(sync.url(folder), input);
  const auto state = sync.load(folder);
  SyncPlanner::plan({}, state, "2026-07-01T09:00:00Z");
  fuzz::write(signals.fileFor("acme"), input);
  signals.load("acme");
  fuzz::write(traces.url(), input);
  for (const auto& trace : traces.tail(20)) {
    trace.oneLine();
    trace.detailed();
  }
  fuzz::write(dismissed.url(), input);
  dismissed.load();

  const auto json = parseJson(input);
  if (!json) return 0;
  if (const auto decoded = fuzz::decode<SyncState>(*json))
    fuzz::roundTrip(*decoded, "sync state changed when read back");
  if (const auto decoded = fuzz::decode<SpaceSignals>(*json))
    fuzz::roundTrip(*decoded, "space signals changed when read back");
  if (const auto decoded = fuzz::decode<ResolveTrace>(*json))
    fuzz::roundTrip(*decoded, "resolve trace changed when read back");
  return 0;
}
