#pragma once
#include <memory>
#include <string>
#include "kit/base/Json.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/model/ProviderContext.hpp"

namespace lumo {

// A model server on this machine, over plain HTTP at "<host>/api/chat": one send, no
// retry, no budget. Listed only when the environment asks for it; no feature picks it.
class OllamaProvider final : public ModelProvider {
 public:
  static std::shared_ptr<OllamaProvider> create();
  static std::shared_ptr<OllamaProvider> create(const ProviderContext& context);

  std::string name() const override { return "ollama"; }
  bool isAvailable() const override { return true; }
  // Throws SpikeError, TransportError, JsonReadError or CancelledError.
  GenResponse complete(const GenRequest& request) override;

  // LUMO_OLLAMA_MODEL verbatim when present (even empty), else "llama3.2".
  const std::string& model() const { return model_; }
  // LUMO_OLLAMA_HOST verbatim when present, else the loopback address at port 11434.
  const std::string& host() const { return host_; }

  // The chat body: model, no streaming, JSON format, no thinking, temperature 0, and
  // the system (with the JSON-only instruction) and user messages. No token limit.
  static nlohmann::ordered_json body(const std::string& model, const GenRequest& request);

  static constexpr const char* defaultModel = "llama3.2";
  static constexpr const char* defaultHost = "http://127.0.0.1:11434";

 private:
  OllamaProvider(std::string model, std::string host, const ProviderContext& context);

  std::string model_;
  std::string host_;
  std::shared_ptr<HttpClient> http_;
  std::stop_token stop_;
  ModelWaits waits_;
  ModelWaitObserver onWait_;
};

// A placeholder for an on-device model: never available, refuses every request, never
// listed by the registry.
class AppleFMProvider final : public ModelProvider {
 public:
  std::string name() const override { return "apple-fm"; }
  bool isAvailable() const override { return false; }
  GenResponse complete(const GenRequest& request) override;
};

}  // namespace lumo
