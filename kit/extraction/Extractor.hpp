#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "kit/extraction/InteractionExtraction.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/model/ModelProvider.hpp"

namespace lumo {

// The one place a block of text becomes an extraction: one model request with the fixed
// prompt and shape hint, read by the structured decoder. Never fails: a provider or
// decoding failure gives nullopt and one indented line on standard error.
class Extractor {
 public:
  explicit Extractor(ModelProviderPtr provider) : provider_(std::move(provider)) {}

  const ModelProviderPtr& provider() const { return provider_; }

  // Text whose space is not yet decided: the redacted policy, and "TODAY IS <day>." with
  // an empty line before the text when `today` is given. `seenIn`, the space the text was
  // seen in, only attributes the request (its egress record and sealed payload, so
  // forgetting that space reaches them). Blocks on the model.
  std::optional<InteractionExtraction> extract(
      const std::string& text, const std::optional<std::string>& today, std::int64_t maxTokens,
      const std::optional<std::string>& seenIn = std::nullopt) const;
  // Text of a known space, sent under that space's cloud policy, without a date line.
  std::optional<InteractionExtraction> extractInSpace(const std::string& text,
                                                      const std::string& spaceID,
                                                      CloudPolicy cloudPolicy,
                                                      std::int64_t maxTokens) const;

  // What a reply may hold once read: each name, description, decision, number, due date and
  // topic one line of at most `maxFieldCharacters`, the summary at most
  // `maxSummaryCharacters`, with no control that hides or reorders text
  // (text::boundedModelText).
  static constexpr std::size_t maxFieldCharacters = 500;
  static constexpr std::size_t maxSummaryCharacters = 2000;
  // How long an extraction may take to arrive once the model has begun it.
  static constexpr std::chrono::seconds replyDeadline{90};
  static InteractionExtraction bounded(InteractionExtraction extraction);

  // The fixed system prompt (one line) and the JSON shape hint.
  static const std::string& prompt();
  static const std::string& shapeHint();

 private:
  std::optional<InteractionExtraction> run(const GenRequest& request,
                                           std::string_view errorPrefix) const;

  ModelProviderPtr provider_;
};

}  // namespace lumo
