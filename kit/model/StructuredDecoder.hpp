#pragma once
#include <string>
#include <string_view>
#include "kit/base/Json.hpp"
#include "kit/model/SpikeError.hpp"

namespace lumo {

// Cuts the first balanced JSON object or array out of a model reply (replies arrive
// wrapped in prose or a code fence despite the JSON-only instruction) and decodes it.
// Every failure is a SpikeError of kind `decode`.
struct StructuredDecoder {
  // The extracted JSON text; throws "no JSON object/array found" or "unbalanced JSON".
  static std::string extractJSON(std::string_view reply);

  // Extracts and parses; the JSON value.
  static Json decodeJson(std::string_view reply);

  // Extracts and decodes into T through its from_json. A failure's message is the
  // decoder's description, " — extracted: " and the first 160 characters extracted.
  template <class T>
  static T decode(std::string_view reply) {
    const std::string extracted = extractJSON(reply);
    const Json value = parseExtracted(extracted);
    try {
      return value.get<T>();
    } catch (const std::exception& e) {
      throw decodeFailure(e.what(), extracted);
    }
  }

 private:
  static Json parseExtracted(const std::string& extracted);
  static SpikeError decodeFailure(const std::string& reason, const std::string& extracted);
};

}  // namespace lumo
