#include "kit/model/ProviderContext.hpp"

#include <pwd.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "kit/model/ProviderRegistry.hpp"

namespace lumo {

namespace {

std::filesystem::path homeFolder(const EnvironmentMap& env) {
  if (auto home = lookupEnv(env, "HOME"); home && !home->empty()) return *home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

}  // namespace

std::filesystem::path ProviderContext::defaultCallMeterPath(const EnvironmentMap& env) {
  return homeFolder(env) / "lumo" / "agent" / "call-meter.json";
}

ProviderContext ProviderContext::fromProcess() {
  ProviderContext context;
  context.env = processEnvironment();
  context.keychain = ProviderRegistry::anthropicKeychainFallback();
  context.onWait = ProviderRegistry::waitObserver();
  context.callMeterPath = defaultCallMeterPath(context.env);
  context.http = CurlHttpClient::shared();
  // No sleeper: each provider makes its own real one over `stop`, so a stop token set on
  // this context afterwards also ends the waits between retries.
  return context;
}

ModelWaitReport::ModelWaitReport(std::string provider, ModelWaitObserver observer,
                                 std::chrono::milliseconds notice)
    : provider_(std::move(provider)), observer_(std::move(observer)), notice_(notice) {}

ModelWaitReport::~ModelWaitReport() {
  if (!slow_) return;
  try {
    observer_(ModelWait{provider_, false});
  } catch (...) {
    // An observer's failure must not turn an answered call into a failed one.
  }
}

void ModelWaitReport::arm(HttpRequest& request) {
  if (!observer_) return;
  request.slowAfter = notice_;
  request.onSlow = [this] {
    if (slow_) return;
    slow_ = true;
    observer_(ModelWait{provider_, true});
  };
}

}  // namespace lumo
