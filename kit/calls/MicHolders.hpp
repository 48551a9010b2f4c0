#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/calls/CallDetection.hpp"

namespace lumo {

// One recording stream of the sound server, as the call probe sees it.
struct AudioInputClient {
  std::optional<int> pid;                    // application.process.id
  std::optional<std::string> applicationID;  // application.id
  std::optional<std::string> processBinary;  // application.process.binary
  bool moduleOwned = false;                  // opened by a server module (a loopback)
  bool onMonitor = false;                    // records an output's monitor, not a microphone
  bool corked = false;                       // paused by its client
  bool operator==(const AudioInputClient&) const = default;
};

// What the probe asks of the desktop and the sound server.
class ProbePlatform {
 public:
  virtual ~ProbePlatform() = default;
  // The active window's desktop-entry id.
  virtual std::optional<std::string> frontmostAppID() = 0;
  // The server's recording streams; nullopt when the list cannot be read.
  virtual std::optional<std::vector<AudioInputClient>> inputClients() = 0;
  // The fall-back: the default source is running for someone.
  virtual bool defaultSourceRunning() = 0;
  virtual int ownPid() = 0;
  // A process binary ("zoom") named by desktop-entry id, when an installed entry knows it.
  virtual std::optional<std::string> appIDForBinary(const std::string& binary) = 0;
};

// Who holds the microphone, and the call probe's one sample built from it.
struct MicHolders {
  // Streams of other processes that record a real input and are not paused or module-owned.
  static std::vector<AudioInputClient> others(const std::vector<AudioInputClient>& clients,
                                              int ownPid);
  // One poll: a conferencing app in front (a native client holding the microphone counts as
  // in front even when its window is hidden or not ours to see; browsers only by window),
  // and whether another program uses the microphone. The front is asked only while one
  // does: without an input in use the sample is all false.
  static CallDetectorInputs sample(ProbePlatform& platform);
};

}  // namespace lumo
