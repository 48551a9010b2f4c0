/*
 * Filters a list of running pids down to the ones a starting copy should ask to quit, and carries
 * a table of checks for that filter that reports through a callback, so it can run without a test
 * framework.
 */
#include "kit/shell/SingleInstancePolicy.hpp"

#include <algorithm>

namespace lumo {

std::vector<std::int32_t> SingleInstancePolicy::pidsToTerminate(
    const std::optional<std::string>& bundleID, const std::vector<std::int32_t>& runningPIDs,
    std::int32_t selfPID) {
  // Without an id nothing shows that the listed processes are copies of this application, so none
  // is named.
  if (!bundleID) return {};
  std::vector<std::int32_t> out;
  std::copy_if(runningPIDs.begin(), runningPIDs.end(), std::back_inserter(out),
               [selfPID](std::int32_t pid) { return pid != selfPID; });
  return out;
}

void runSingleInstanceSelftest(const std::function<void(std::string, bool)>& check) {
  using P = SingleInstancePolicy;
  const std::optional<std::string> id = P::appID;
  using Pids = std::vector<std::int32_t>;
  check("no application id terminates nothing",
        P::pidsToTerminate(std::nullopt, {10, 20, 30}, 20).empty());
  // A default string still fills the optional, so this takes the filtering path, unlike nullopt
  // above.
  check("an empty application id still counts",
        P::pidsToTerminate(std::string(), {10, 20}, 20) == Pids{10});
  check("others are terminated in listed order",
        P::pidsToTerminate(id, {10, 20, 30, 40}, 20) == Pids{10, 30, 40});
  // The filter compares by value, so all three entries of 20 go, not just the first.
  check("the own pid is never terminated, however often listed",
        P::pidsToTerminate(id, {20, 10, 20, 20}, 20) == Pids{10});
  check("running alone terminates nothing", P::pidsToTerminate(id, {20}, 20).empty());
  check("nothing listed terminates nothing", P::pidsToTerminate(id, {}, 20).empty());
  check("duplicates of other pids stay", P::pidsToTerminate(id, {10, 10}, 20) == Pids{10, 10});
}

}  // namespace lumo
