#pragma once
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include "kit/model/APIKeyResolution.hpp"
#include "kit/model/Environment.hpp"
#include "kit/model/HttpClient.hpp"
#include "kit/model/Sleeper.hpp"

namespace lumo {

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

  // The process environment, the registry's installed keyring lookup, libcurl, real
  // waits. The meter lives under the home folder whatever workspace is in use.
  static ProviderContext fromProcess();

  // "<home>/lumo/agent/call-meter.json"; home is $HOME, else the account's home folder.
  static std::filesystem::path defaultCallMeterPath(const EnvironmentMap& env);
};

}  // namespace lumo
