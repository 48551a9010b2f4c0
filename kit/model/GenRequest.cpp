#include "kit/model/GenRequest.hpp"

#include "kit/base/Text.hpp"

#include <limits>
#include <utility>

namespace lumo {

GenRequest::GenRequest(std::string system, std::string user, std::string schemaHint,
                       std::int64_t maxTokens, std::optional<std::string> spaceID,
                       CloudPolicy cloudPolicy)
    : system(std::move(system)),
      user(std::move(user)),
      schemaHint(std::move(schemaHint)),
      maxTokens(maxTokens),
      spaceID(std::move(spaceID)),
      cloudPolicy(cloudPolicy) {}

std::string GenRequest::systemWithSchema() const {
  return system + "\n\nReturn ONLY valid JSON matching this shape (no prose, no code fences):\n" +
         schemaHint;
}

// Every model reply enters through here, so no writer downstream (scratch files, cards,
// the terminal) has to remember that a model can emit ESC, BEL or a right-to-left override.
// Lengths are bounded where the text is used, each feature knowing its own.
GenResponse::GenResponse(std::string rawText, std::string provider, std::int64_t latencyMs)
    : rawText(text::boundedModelText(rawText, std::numeric_limits<std::size_t>::max(),
                                     text::Lines::many)),
      provider(std::move(provider)),
      latencyMs(latencyMs) {}

}  // namespace lumo
