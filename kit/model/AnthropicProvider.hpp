#pragma once
#include <chrono>
#include <memory>
#include <string>
#include "kit/base/Json.hpp"
#include "kit/model/CallMeter.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/model/ProviderContext.hpp"

namespace lumo {

// The Messages request body: exactly "model", "max_tokens", "system" (the system text
// with the JSON-only instruction and schema hint) and one user message.
struct AnthropicWireBody {
  static nlohmann::ordered_json build(const std::string& model, const GenRequest& req);
};

// The hosted model over HTTPS, with the daily call budget, up to two retries of
// transient failures (server-directed and exponential waits add up) and a one-line
// budget warning on standard error. Only reached through an EgressGuard.
class AnthropicProvider final : public ModelProvider {
 public:
  // nullptr when no key resolves (keyring lookup first, then ANTHROPIC_API_KEY).
  static std::shared_ptr<AnthropicProvider> create();
  static std::shared_ptr<AnthropicProvider> create(const ProviderContext& context);

  std::string name() const override { return "anthropic"; }
  bool isAvailable() const override { return true; }
  // Throws SpikeError, TransportError (after two retries), JsonReadError or
  // CancelledError. Neither the key nor the request body is ever part of a message.
  GenResponse complete(const GenRequest& request) override;

  const std::string& apiKey() const { return apiKey_; }
  // LUMO_ANTHROPIC_MODEL verbatim when present (even empty), else the default model.
  const std::string& model() const { return model_; }
  CallMeter& meter() { return *meter_; }

  static constexpr const char* defaultModel = "claude-haiku-4-5-20251001";
  static constexpr int maxFailedAttempts = 2;

 private:
  AnthropicProvider(std::string apiKey, std::string model, const ProviderContext& context);
  // Every attempt ends by `end`, the call's total.
  HttpResponse sendWithRetries(HttpRequest request, std::chrono::steady_clock::time_point end);
  void waitBackoff(int failedAttempts);

  std::string apiKey_;
  std::string model_;
  std::shared_ptr<CallMeter> meter_;
  std::string baseURL_;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<Sleeper> sleeper_;
  std::stop_token stop_;
  ModelWaits waits_;
  ModelWaitObserver onWait_;
};

}  // namespace lumo
