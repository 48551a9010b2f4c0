#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include "kit/memory/CloudPolicy.hpp"

namespace lumo {

// One model request. The caller sets the cloud policy of the space the material belongs
// to; the egress guard enforces it and nothing looks it up on the way.
struct GenRequest {
  GenRequest(std::string system, std::string user, std::string schemaHint, std::int64_t maxTokens,
             std::optional<std::string> spaceID, CloudPolicy cloudPolicy);

  std::string system;
  std::string user;
  std::string schemaHint;  // the JSON shape the reply must have; may be empty
  std::int64_t maxTokens;  // sent by the hosted provider only
  std::optional<std::string> spaceID;
  CloudPolicy cloudPolicy;
  // How long the feature lets a reply take once its first byte is in: a server that drips
  // is cut here. The wait for that first byte is the provider's (ModelWaits).
  std::chrono::milliseconds deadline{std::chrono::seconds(60)};

  // The system text with the JSON-only instruction and the schema hint appended. Every
  // request asks for JSON only, so the instruction is there even for an empty hint.
  std::string systemWithSchema() const;

  bool operator==(const GenRequest&) const = default;
};

// One reply: the text as received, "<provider name>:<model id>", and the wall-clock
// milliseconds from just before the first send to the parsed reply (retries included).
struct GenResponse {
  // `rawText` is kept without terminal escapes, control characters and the format
  // characters that hide or reorder text (text::boundedModelText).
  GenResponse(std::string rawText, std::string provider, std::int64_t latencyMs);

  std::string rawText;
  std::string provider;
  std::int64_t latencyMs;

  bool operator==(const GenResponse&) const = default;
};

}  // namespace lumo
