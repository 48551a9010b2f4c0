#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include "kit/model/APIKeyResolution.hpp"
#include "kit/model/Environment.hpp"
#include "kit/model/HttpClient.hpp"
#include "kit/model/Sleeper.hpp"

namespace lumo {

// How long a provider waits for a reply to begin. A model on this machine may think for
// minutes on a CPU before its first byte; the hosted one answers or is down. Once a reply
// has begun, the feature's own deadline (GenRequest::deadline) bounds it.
struct ModelWaits {
  std::chrono::milliseconds hostedFirstByte{std::chrono::minutes(2)};
  std::chrono::milliseconds localFirstByte{std::chrono::minutes(5)};
  // A call with no byte yet after this long is reported as slow.
  std::chrono::milliseconds slowNotice{std::chrono::seconds(8)};
};

// A call's wait as the person may be told of it: `slow` when it passes the notice time with
// nothing received, then once more with `slow` false when that call ends (answered or not).
struct ModelWait {
  std::string provider;  // "anthropic", "ollama"
  bool slow = false;
};
using ModelWaitObserver = std::function<void(const ModelWait&)>;

// Everything a provider reads from outside the process: the environment, the hosted
// key lookup, where the hosted endpoint and the call meter live, the network and the
// waits between retries. `fromProcess()` gives the real ones; tests point the base URL
// at a local server and record the waits instead of sleeping.
struct ProviderContext {
  EnvironmentMap env;
  KeychainLookup keychain;  // the hosted-model key in the keyring; may be empty
  std::string anthropicBaseURL = "https://api.anthropic.com";
  std::filesystem::path callMeterPath;  // $HOME/lumo/agent/call-meter.json
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<Sleeper> sleeper;  // empty: real waits that `stop` ends
  std::stop_token stop;              // ends transfers and waits at once
  ModelWaits waits;
  ModelWaitObserver onWait;  // may be empty; called on the calling thread

  // The process environment, the registry's installed keyring lookup and wait observer,
  // libcurl, real waits. The meter lives under the home folder whatever workspace is in use.
  static ProviderContext fromProcess();

  // "<home>/lumo/agent/call-meter.json"; home is $HOME, else the account's home folder.
  static std::filesystem::path defaultCallMeterPath(const EnvironmentMap& env);
};

// One model call's wait, told to an observer: armed on each send of the call; the observer
// hears "slow" at most once, and the end of that slow call when this goes out of scope.
class ModelWaitReport {
 public:
  ModelWaitReport(std::string provider, ModelWaitObserver observer,
                  std::chrono::milliseconds notice);
  ~ModelWaitReport();
  ModelWaitReport(const ModelWaitReport&) = delete;
  ModelWaitReport& operator=(const ModelWaitReport&) = delete;

  void arm(HttpRequest& request);

 private:
  std::string provider_;
  ModelWaitObserver observer_;
  std::chrono::milliseconds notice_;
  bool slow_ = false;
};

}  // namespace lumo
