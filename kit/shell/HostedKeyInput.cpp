#include "kit/shell/HostedKeyInput.hpp"

#include "kit/base/Text.hpp"

namespace lumo {

HostedKeyInput::Result HostedKeyInput::check(std::string_view typed) {
  if (!text::isValidUtf8(typed)) return {Verdict::refused, {}};
  const std::string key = text::trimWhitespace(typed);
  if (key.empty()) return {Verdict::nothing, {}};
  for (unsigned char c : key) {
    if (c <= 0x20 || c == 0x7f) return {Verdict::refused, {}};
  }
  // Unicode blanks (a pasted no-break space and the like) are refused as well.
  for (const auto& character : text::characters(key)) {
    if (text::isWhitespace(character)) return {Verdict::refused, {}};
  }
  return {Verdict::save, key};
}

}  // namespace lumo
