#include "kit/model/GenRequest.hpp"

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

GenResponse::GenResponse(std::string rawText, std::string provider, std::int64_t latencyMs)
    : rawText(std::move(rawText)), provider(std::move(provider)), latencyMs(latencyMs) {}

}  // namespace lumo
