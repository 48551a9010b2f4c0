#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include "kit/model/HttpClient.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/model/Sleeper.hpp"

namespace lumo {

// Where and how the evaluation client talks; tests point it at a local server.
struct EvalClientOptions {
  std::string baseURL = "https://api.anthropic.com";
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};  // per attempt, in total
  std::shared_ptr<HttpClient> http;  // a libcurl client with `timeout` when absent
  std::shared_ptr<Sleeper> sleeper;  // real waits when absent
};

// A model provider for evaluation runs of a command-line host: the hosted Messages
// endpoint called directly with a key from ANTHROPIC_API_KEY, outside the egress guard,
// the egress ledger and the call budget. Nothing in the application builds one. Neither
// its key nor its request headers are ever logged or part of an error.
class EvalAnthropicClient final : public ModelProvider {
 public:
  using Options = EvalClientOptions;

  // nullptr when ANTHROPIC_API_KEY is absent or empty.
  static std::shared_ptr<EvalAnthropicClient> create(const std::string& model,
                                                     Options options = {});
  // The same with the key given rather than read from the environment.
  static std::shared_ptr<EvalAnthropicClient> create(const std::string& model,
                                                     const std::optional<std::string>& apiKey,
                                                     Options options);

  std::string name() const override { return "eval-anthropic"; }
  bool isAvailable() const override { return true; }
  const std::string& model() const { return model_; }

  // At most three attempts: every HTTP error status is retried after 4 s, then 8 s; the
  // third is thrown (SpikeError http). A 200 without text is SpikeError empty at once.
  // Transport errors, a 200 that is not JSON and a cancelled wait pass through unretried.
  // The request's space and cloud policy are ignored.
  GenResponse complete(const GenRequest& request) override;

  static constexpr int maxAttempts = 3;

 private:
  EvalAnthropicClient(std::string model, std::string apiKey, Options options);

  std::string model_;
  std::string apiKey_;
  Options options_;
};

}  // namespace lumo
