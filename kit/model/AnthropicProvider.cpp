#include "kit/model/AnthropicProvider.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "kit/base/Text.hpp"
#include "kit/model/Backoff.hpp"
#include "kit/model/ReplyEnvelope.hpp"
#include "kit/model/SpikeError.hpp"

namespace lumo {

namespace {

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

void printBudgetLine(const CallMeter::BudgetAlert& alert) {
  const std::string line = "  lumo \u27EB model budget " + description(alert.level) + ": " +
                           std::to_string(alert.count) + "/" + std::to_string(alert.cap) +
                           " calls today\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

nlohmann::ordered_json AnthropicWireBody::build(const std::string& model, const GenRequest& req) {
  nlohmann::ordered_json body;
  body["model"] = model;
  body["max_tokens"] = req.maxTokens;
  body["system"] = req.systemWithSchema();
  body["messages"] = nlohmann::ordered_json::array(
      {nlohmann::ordered_json{{"role", "user"}, {"content", req.user}}});
  return body;
}

std::shared_ptr<AnthropicProvider> AnthropicProvider::create() {
  return create(ProviderContext::fromProcess());
}

std::shared_ptr<AnthropicProvider> AnthropicProvider::create(const ProviderContext& context) {
  auto key =
      APIKeyResolution::resolve(context.env, context.keychain, APIKeyResolution::isReleaseBuild);
  if (!key) return nullptr;
  std::string model = lookupEnv(context.env, "LUMO_ANTHROPIC_MODEL").value_or(defaultModel);
  return std::shared_ptr<AnthropicProvider>(
      new AnthropicProvider(std::move(*key), std::move(model), context));
}

AnthropicProvider::AnthropicProvider(std::string apiKey, std::string model,
                                     const ProviderContext& context)
    : apiKey_(std::move(apiKey)),
      model_(std::move(model)),
      meter_(std::make_shared<CallMeter>(context.callMeterPath.empty()
                                             ? ProviderContext::defaultCallMeterPath(context.env)
                                             : context.callMeterPath)),
      baseURL_(context.anthropicBaseURL),
      http_(context.http ? context.http : CurlHttpClient::shared()),
      sleeper_(context.sleeper ? context.sleeper : std::make_shared<ThreadSleeper>(context.stop)),
      stop_(context.stop),
      waits_(context.waits),
      onWait_(context.onWait) {}

void AnthropicProvider::waitBackoff(int failedAttempts) {
  const auto n = static_cast<std::uint64_t>(failedAttempts);
  const double delay = Backoff::delays(failedAttempts, 1.0, n).back();
  sleeper_->sleep(std::chrono::duration<double>(delay));
}

HttpResponse AnthropicProvider::sendWithRetries(HttpRequest request,
                                                std::chrono::steady_clock::time_point end) {
  int failed = 0;
  for (;;) {
    HttpResponse response;
    try {
      // Retries share the call's one total, so a server that drips cannot take it thrice.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      request.totalTimeout = std::max(left, std::chrono::milliseconds(1));
      response = http_->send(request);
    } catch (const TransportError&) {
      if (stop_.stop_requested()) throw CancelledError();
      if (failed >= maxFailedAttempts || std::chrono::steady_clock::now() >= end) throw;
      ++failed;
      waitBackoff(failed);
      continue;
    }
    if (response.status == 0) throw SpikeError::http(-1, "no HTTP response");
    if (response.status >= 200 && response.status <= 299) return response;

    if (Backoff::shouldRetry(response.status) && failed < maxFailedAttempts) {
      if (const std::string* retryAfter = response.header("retry-after")) {
        if (auto seconds = Backoff::retryAfterSeconds(*retryAfter)) {
          sleeper_->sleep(std::chrono::duration<double>(*seconds));
        }
      }
      ++failed;
      waitBackoff(failed);
      continue;
    }
    const std::string shown =
        text::isValidUtf8(response.body) ? text::prefix(response.body, 300) : "(binary body)";
    throw SpikeError::http(
        response.status,
        "non-retryable HTTP " + std::to_string(response.status) + " from Anthropic: " + shown);
  }
}

GenResponse AnthropicProvider::complete(const GenRequest& request) {
  if (meter_->overCap()) throw SpikeError::budgetExceeded("daily model budget reached (400 calls)");

  HttpRequest http;
  http.method = "POST";
  http.url = baseURL_ + "/v1/messages";
  http.headers = {{"Content-Type", "application/json"},
                  {"x-api-key", apiKey_},
                  {"anthropic-version", "2023-06-01"}};
  try {
    http.body = AnthropicWireBody::build(model_, request).dump();
  } catch (const nlohmann::json::exception& e) {
    throw Error(std::string("could not encode the model request: ") + e.what());
  }
  http.followRedirects = false;
  http.maxResponseBytes = ReplyEnvelope::hostedMaxBytes;
  http.stop = stop_;
  http.firstByteTimeout = waits_.hostedFirstByte;
  http.replyTimeout = request.deadline;
  ModelWaitReport report(name(), onWait_, waits_.slowNotice);
  report.arm(http);

  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response =
      sendWithRetries(std::move(http), start + waits_.hostedFirstByte + request.deadline);
  const std::int64_t latency = millisecondsSince(start);

  std::string text = ReplyEnvelope::hostedText(ReplyEnvelope::parse(response.body));
  if (text.empty()) throw SpikeError::empty();

  const CallMeter::BudgetAlert alert = meter_->recordAndAlert();
  if (alert.isNewThreshold) printBudgetLine(alert);
  return GenResponse(std::move(text), "anthropic:" + model_, latency);
}

}  // namespace lumo
