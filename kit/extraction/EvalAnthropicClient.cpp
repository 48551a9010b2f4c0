/*
 * Posts a request to the Messages endpoint and turns the reply's text into a GenResponse. `create`
 * refuses a missing key and fills in whichever of HTTP client and sleeper the caller left out, so
 * `complete` can use both without checking. `complete` then loops over attempts: only a status
 * outside 200 to 299 leads to another round, while a usable reply returns and other failures leave
 * as exceptions.
 */
#include "kit/extraction/EvalAnthropicClient.hpp"

#include <cstdlib>
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/model/AnthropicProvider.hpp"
#include "kit/model/GenRequest.hpp"
#include "kit/model/ReplyEnvelope.hpp"
#include "kit/model/SpikeError.hpp"

namespace lumo {

namespace {

// The text elements of a Messages reply, joined; empty when "content" is not a list of
// objects or holds no text.
std::string replyText(const Json& body) {
  if (!body.is_object()) return {};
  const auto content = body.find("content");
  if (content == body.end() || !content->is_array()) return {};
  std::string joined;
  for (const auto& element : *content) {
    // An element that isn't an object discards the text joined so far, whereas an object without a
    // text string, such as a tool call, is merely skipped.
    if (!element.is_object()) return {};
    const auto part = element.find("text");
    if (part != element.end() && part->is_string()) joined += part->get<std::string>();
  }
  return joined;
}

}  // namespace

std::shared_ptr<EvalAnthropicClient> EvalAnthropicClient::create(const std::string& model,
                                                                 Options options) {
  const char* key = std::getenv("ANTHROPIC_API_KEY");
  // A missing variable is a null pointer, from which no std::string may be built, so it is turned
  // into an empty optional first.
  return create(model, key ? std::optional<std::string>(key) : std::nullopt, std::move(options));
}

std::shared_ptr<EvalAnthropicClient> EvalAnthropicClient::create(
    const std::string& model, const std::optional<std::string>& apiKey, Options options) {
  if (!apiKey || apiKey->empty()) return nullptr;
  // `timeout` takes effect only here; a client supplied by the caller keeps its own limits.
  if (!options.http) {
    HttpLimits limits;
    limits.totalTimeout = options.timeout;
    options.http = std::make_shared<CurlHttpClient>(limits);
  }
  if (!options.sleeper) options.sleeper = std::make_shared<ThreadSleeper>();
  // The constructor is private, which std::make_shared could not reach.
  return std::shared_ptr<EvalAnthropicClient>(
      new EvalAnthropicClient(model, *apiKey, std::move(options)));
}

EvalAnthropicClient::EvalAnthropicClient(std::string model, std::string apiKey, Options options)
    : model_(std::move(model)), apiKey_(std::move(apiKey)), options_(std::move(options)) {}

GenResponse EvalAnthropicClient::complete(const GenRequest& request) {
  HttpRequest http;
  http.url = options_.baseURL + "/v1/messages";
  http.headers = {{"Content-Type", "application/json"},
                  {"x-api-key", apiKey_},
                  {"anthropic-version", "2023-06-01"}};
  // Built once before the loop, so each attempt sends the same bytes.
  http.body = AnthropicWireBody::build(model_, request).dump();
  http.maxResponseBytes = ReplyEnvelope::hostedMaxBytes;

  for (int attempt = 1;; ++attempt) {
    // Taken inside the loop, so the reported latency covers the successful attempt alone, without
    // earlier attempts or waits.
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = options_.http->send(http);
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (response.status < 200 || response.status > 299) {
      // Status 0 stands for no response and is reported as -1. A body that isn't valid UTF-8 is
      // left out of the error rather than passed on, so a 502 with a stray 0xFF byte reads "http
      // 502: ".
      const auto error =
          response.status == 0
              ? SpikeError::http(-1, "no response")
              : SpikeError::http(response.status,
                                 text::isValidUtf8(response.body) ? response.body : "");
      // Tested before the sleep, so the last failure is thrown without a further wait: attempts 1
      // and 2 wait 4 * 1 and 4 * 2 seconds, attempt 3 throws.
      if (attempt >= maxAttempts) throw error;
      options_.sleeper->sleep(std::chrono::seconds(4 * attempt));
      continue;
    }
    std::string text = replyText(ReplyEnvelope::parse(response.body));
    if (text.empty()) throw SpikeError::empty();
    return GenResponse(std::move(text), "eval-anthropic:" + model_, latency);
  }
}

}  // namespace lumo
