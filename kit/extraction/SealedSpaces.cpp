#include "kit/extraction/SealedSpaces.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <algorithm>
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

constexpr std::size_t kMinNameCharacters = 3;

std::size_t characterCount(const std::vector<std::string>& words) {
  std::size_t count = 0;
  for (const auto& w : words) count += text::characterCount(w);
  return count;
}

}  // namespace

std::vector<std::string> SealedSpaces::words(std::string_view input) {
  const auto in = icu::UnicodeString::fromUTF8(text::toLower(text::nfkc(input)));
  std::vector<std::string> out;
  icu::UnicodeString current;
  auto flush = [&] {
    if (current.isEmpty()) return;
    std::string word;
    current.toUTF8String(word);
    out.push_back(text::nfc(word));
    current.remove();
  };
  for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
    const UChar32 c = in.char32At(i);
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
      current.append(c);
    } else {
      flush();
    }
  }
  flush();
  return out;
}

std::optional<std::string> SealedSpaces::namedIn(std::string_view text, const Workspace& workspace,
                                                 const std::optional<std::string>& except) {
  std::optional<std::vector<std::string>> textWords;  // split only when a sealed space exists
  for (const auto& space : workspace.listSpaces()) {
    if (space.policy != CloudPolicy::onDeviceOnly || space.id == except) continue;
    const auto name = words(workspace.spaceDisplay(space.id));
    if (characterCount(name) < kMinNameCharacters) continue;
    if (!textWords) textWords = words(text);
    if (std::search(textWords->begin(), textWords->end(), name.begin(), name.end()) !=
        textWords->end()) {
      return space.id;
    }
  }
  return std::nullopt;
}

}  // namespace lumo
