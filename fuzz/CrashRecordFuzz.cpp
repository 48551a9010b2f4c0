// Crash records: what the fatal-signal handler left in ".crash-<pid>", turned into a
// diagnostic payload at the next launch, and the file names the collector reads pids from.
#include <cstddef>
#include <cstdint>
#include "fuzz/FuzzInput.hpp"
#include "kit/base/Time.hpp"
#include "kit/shell/DiagnosticPayloads.hpp"

using namespace lumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = fuzz::scratch() / "diagnostics";
  static const TimePoint now = parseIso("2026-07-01T09:00:00Z").value();
  const auto input = fuzz::text(data, size);
  toCompactJson(DiagnosticPayloads::crashPayload(input, 4242, now, "1.0"));
  DiagnosticPayloads::crashMarkerPid(input);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  fuzz::write(dir / DiagnosticPayloads::crashMarkerName(4242), input);
  DiagnosticPayloads::collectCrashRecords(
      dir, [](int) { return false; }, now, "1.0");
  return 0;
}
