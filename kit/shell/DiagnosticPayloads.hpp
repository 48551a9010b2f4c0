#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "kit/base/Json.hpp"
#include "kit/base/Time.hpp"

namespace lumo {

// The diagnostic payloads kept in <workspace>/agent/diagnostics: "diagnostic-<stamp>.json",
// the stamp being the ISO-8601 UTC time with ":" written as "-". On Linux the only source is
// our own crash record: a running copy keeps ".crash-<pid>" open there, its fatal-signal
// handler writes "signal <n>" and the stack into it, and a clean exit deletes it.
struct DiagnosticPayloads {
  static std::string crashMarkerName(int pid);  // ".crash-<pid>"
  static std::optional<int> crashMarkerPid(std::string_view fileName);

  // A name not yet taken: "diagnostic-<stamp>.json", then "-2", "-3"… within one second.
  static std::filesystem::path freshPath(const std::filesystem::path& dir, TimePoint now);
  // Written atomically; nullopt (and nothing else) when it cannot be written.
  static std::optional<std::filesystem::path> write(const std::filesystem::path& dir,
                                                    std::string_view json, TimePoint now);

  // What a crash record turns into: kind "crash" (or "uncleanExit" when the record is empty:
  // the process was killed or lost power), the signal, the pid, when the record was last
  // written, the build and the stack lines.
  static Json crashPayload(std::string_view record, int pid, TimePoint at,
                           const std::string& appVersion);

  // Turns every leftover record whose process is no longer running into a payload and
  // removes it; a record that cannot be read is removed too. Returns the payloads written.
  static std::vector<std::filesystem::path> collectCrashRecords(
      const std::filesystem::path& dir, const std::function<bool(int pid)>& running, TimePoint now,
      const std::string& appVersion);
};

}  // namespace lumo
