#include "kit/spaces/SignalToken.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "kit/base/Text.hpp"

namespace lumo {

bool SignalToken::valid(std::string_view token, const Redactor& redactor) {
  const std::string trimmed = text::trimWhitespace(token);
  const auto characters = text::characters(trimmed);
  if (characters.size() < 3 || characters.size() > maxLen) return false;
  if (trimmed.find('@') != std::string::npos) return false;
  int numbers = 0;
  for (const auto& c : characters) {
    int32_t i = 0;
    UChar32 first = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(c.data()), i, static_cast<int32_t>(c.size()), first);
    if (first >= 0 && u_getNumericValue(first) != U_NO_NUMERIC_VALUE) ++numbers;
  }
  if (numbers > 5) return false;
  if (text::split(trimmed, " ", true).size() >= 3) return false;
  const auto redaction = redactor.redact(trimmed);
  return redaction && redaction->text == trimmed;
}

}  // namespace lumo
