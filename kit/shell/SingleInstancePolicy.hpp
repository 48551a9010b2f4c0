#pragma once
// The newest launch wins: which running copies a starting copy asks to quit.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

struct SingleInstancePolicy {
  static constexpr const char* appID = "mx.tovel.lumo";

  // Every running pid other than `selfPID`, in input order (duplicates of others kept);
  // nothing when there is no application id (a bare executable), while an empty but
  // present id still counts.
  static std::vector<std::int32_t> pidsToTerminate(const std::optional<std::string>& bundleID,
                                                   const std::vector<std::int32_t>& runningPIDs,
                                                   std::int32_t selfPID);
};

// The kit's self-check of the rule: one call of `check` per case, with its name and
// whether it held.
void runSingleInstanceSelftest(const std::function<void(std::string, bool)>& check);

}  // namespace lumo
