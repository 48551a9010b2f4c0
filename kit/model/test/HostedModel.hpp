#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "kit/base/test/TempDir.hpp"
#include "kit/model/HttpClient.hpp"
#include "kit/model/ProviderRegistry.hpp"
#include "kit/model/test/RecordingSleeper.hpp"
#include "kit/model/test/ScriptedModelServer.hpp"

namespace lumo::test {

// The context the app builds for the hosted model, pointed at `server`, with the daily call
// count kept in `callMeter` and retry waits recorded by `sleeper` instead of slept.
inline ProviderContext hostedModelContext(
    const ScriptedModelServer& server, const std::filesystem::path& callMeter,
    std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>(),
    HttpLimits limits = {}) {
  ProviderContext context;
  context.env = {{"ANTHROPIC_API_KEY", "sk-test"}};
  context.anthropicBaseURL = server.baseURL();
  context.callMeterPath = callMeter;
  context.http = std::make_shared<CurlHttpClient>(limits);
  context.sleeper = std::move(sleeper);
  return context;
}

// The hosted model as the app reaches it (registry → egress guard → hosted provider),
// served by a scripted HTTP server on 127.0.0.1. Retry waits are recorded, not slept.
class HostedModel {
 public:
  // `limits` lets a test give up on a stalled server quickly.
  explicit HostedModel(HttpLimits limits = {}) {
    provider_ = ProviderRegistry::pickForFeature(ProviderRegistry::available(
        hostedModelContext(server, meterDir / "call-meter.json", sleeper, limits)));
  }

  ModelProviderPtr provider() const { return provider_; }

  // The next reply's text, wrapped as the Messages interface sends it.
  void reply(const std::string& text) { server.enqueue(ScriptedReply::messages(text)); }
  // The next request fails for good: a request error, which the provider does not retry.
  void fail() {
    server.enqueue(ScriptedReply::withStatus(400, R"({"error":{"message":"bad request"}})"));
  }

  // What each request carried.
  std::vector<std::string> userTexts() const {
    std::vector<std::string> texts;
    for (const auto& r : server.requests())
      texts.push_back(r.json()["messages"][0]["content"].get<std::string>());
    return texts;
  }
  std::vector<std::string> systemTexts() const {
    std::vector<std::string> texts;
    for (const auto& r : server.requests()) texts.push_back(r.json()["system"].get<std::string>());
    return texts;
  }
  std::size_t requestCount() const { return server.requestCount(); }

  ScriptedModelServer server;
  TempDir meterDir;
  std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();

 private:
  ModelProviderPtr provider_;
};

}  // namespace lumo::test
