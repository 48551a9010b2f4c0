#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace lumo {

// The language a call (or a note) is written in, decided locally from two short word
// lists and the Spanish marks, with no model. Drafts use it to answer in the contact's
// language.
class CallLanguage {
 public:
  enum Value { en, es, mixed, unknown };

  constexpr CallLanguage(Value value = unknown) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // "en", "es", "mixed" or "unknown".
  std::string rawValue() const;
  // Exactly one of the four raw values; nullopt for any other text.
  static std::optional<CallLanguage> fromRawValue(std::string_view raw);

  // Lower-cases the text, splits it into words at every character that is not a letter
  // and counts listed words per side (whole words, canonically equivalent forms equal);
  // a precomposed Spanish mark anywhere adds one Spanish hit. Neither side: unknown;
  // the smaller side at least a third of all hits: mixed; else the larger side.
  static CallLanguage detect(std::string_view text);

  static const std::array<std::string_view, 17> enWords;
  static const std::array<std::string_view, 23> esWords;
  // á é í ó ú ñ ¿ ¡, precomposed lower case only.
  static const std::array<std::string_view, 8> esDiacritics;

 private:
  Value value_;
};

void to_json(nlohmann::json& j, CallLanguage language);
// Throws nlohmann::json::exception for anything but one of the four raw values.
void from_json(const nlohmann::json& j, CallLanguage& language);

}  // namespace lumo
