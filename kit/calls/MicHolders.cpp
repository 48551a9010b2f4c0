/*
 * Builds one call-probe sample: the stream list is first reduced to other programs' live
 * microphone streams, which decide whether input is active, and only then is the window in front,
 * or failing that a native holder, looked up as the conferencing app.
 */
#include "kit/calls/MicHolders.hpp"

namespace lumo {

std::vector<AudioInputClient> MicHolders::others(const std::vector<AudioInputClient>& clients,
                                                 int ownPid) {
  std::vector<AudioInputClient> out;
  for (const auto& c : clients) {
    // A stream without a pid cannot be shown to be ours, so it counts as another program's.
    if (c.pid && *c.pid == ownPid) continue;
    if (c.moduleOwned || c.onMonitor || c.corked) continue;
    out.push_back(c);
  }
  return out;
}

CallDetectorInputs MicHolders::sample(ProbePlatform& platform) {
  const auto clients = platform.inputClients();
  const auto holders =
      clients ? others(*clients, platform.ownPid()) : std::vector<AudioInputClient>{};
  // A readable but empty list means nobody records; only an unreadable one falls back to the
  // default source.
  const bool inputActive = clients ? !holders.empty() : platform.defaultSourceRunning();
  // With no input in use no call starts or goes on, whatever is in front: an idle probe
  // asks the window server nothing.
  if (!inputActive) return {};
  std::optional<std::string> front = platform.frontmostAppID();
  if (!ConferencingApps::isConferencing(front)) {
    // The first native holder in list order wins, with the binary tried when the id is absent or
    // not native.
    for (const auto& holder : holders) {
      std::optional<std::string> id = holder.applicationID;
      if (!ConferencingApps::isNative(id) && holder.processBinary)
        id = platform.appIDForBinary(*holder.processBinary);
      if (ConferencingApps::isNative(id)) {
        front = id;
        break;
      }
    }
  }
  const bool conferencing = ConferencingApps::isConferencing(front);
  return {conferencing, inputActive, conferencing ? front : std::nullopt};
}

}  // namespace lumo
