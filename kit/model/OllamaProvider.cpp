#include "kit/model/OllamaProvider.hpp"

#include <chrono>

#include "kit/base/Text.hpp"
#include "kit/model/ReplyEnvelope.hpp"
#include "kit/model/SpikeError.hpp"

namespace lumo {

nlohmann::ordered_json OllamaProvider::body(const std::string& model, const GenRequest& request) {
  using OJson = nlohmann::ordered_json;
  OJson body;
  body["model"] = model;
  body["stream"] = false;
  body["format"] = "json";
  body["think"] = false;
  body["options"] = OJson{{"temperature", 0}};
  body["messages"] =
      OJson::array({OJson{{"role", "system"}, {"content", request.systemWithSchema()}},
                    OJson{{"role", "user"}, {"content", request.user}}});
  return body;
}

std::shared_ptr<OllamaProvider> OllamaProvider::create() {
  return create(ProviderContext::fromProcess());
}

std::shared_ptr<OllamaProvider> OllamaProvider::create(const ProviderContext& context) {
  std::string model = lookupEnv(context.env, "LUMO_OLLAMA_MODEL").value_or(defaultModel);
  std::string host = lookupEnv(context.env, "LUMO_OLLAMA_HOST").value_or(defaultHost);
  return std::shared_ptr<OllamaProvider>(
      new OllamaProvider(std::move(model), std::move(host), context));
}

OllamaProvider::OllamaProvider(std::string model, std::string host, const ProviderContext& context)
    : model_(std::move(model)),
      host_(std::move(host)),
      http_(context.http ? context.http : CurlHttpClient::shared()),
      stop_(context.stop),
      waits_(context.waits),
      onWait_(context.onWait) {}

GenResponse OllamaProvider::complete(const GenRequest& request) {
  HttpRequest http;
  http.method = "POST";
  http.url = host_ + "/api/chat";  // plain concatenation: a host ending in "/" gives "//"
  http.headers = {{"Content-Type", "application/json"}};
  // The local model sees the operator's own text unguarded; a proxy must never see it.
  http.neverProxy = true;
  http.maxResponseBytes = ReplyEnvelope::localMaxBytes;
  try {
    http.body = body(model_, request).dump();
  } catch (const nlohmann::json::exception& e) {
    throw Error(std::string("could not encode the model request: ") + e.what());
  }
  http.stop = stop_;
  // Nothing comes until the model has finished thinking (the reply is not streamed), so the
  // first byte gets the local allowance and the rest the feature's deadline.
  http.firstByteTimeout = waits_.localFirstByte;
  http.replyTimeout = request.deadline;
  ModelWaitReport report(name(), onWait_, waits_.slowNotice);
  report.arm(http);

  const auto start = std::chrono::steady_clock::now();
  HttpResponse response;
  try {
    response = http_->send(http);
  } catch (const TransportError&) {
    if (stop_.stop_requested()) throw CancelledError();
    throw;
  }
  const std::int64_t latency = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
  if (response.status == 0) throw SpikeError::http(-1, "no response");
  if (response.status < 200 || response.status > 299) {
    throw SpikeError::http(response.status,
                           text::isValidUtf8(response.body) ? response.body : std::string());
  }

  std::string content = ReplyEnvelope::localText(ReplyEnvelope::parse(response.body));
  if (content.empty()) throw SpikeError::empty();
  return GenResponse(std::move(content), "ollama:" + model_, latency);
}

GenResponse AppleFMProvider::complete(const GenRequest&) {
  throw SpikeError::providerUnavailable(
      "build with -DLUMO_APPLEFM on macOS 26+ to enable Apple FM");
}

}  // namespace lumo
