#include "kit/extraction/SealedSpaces.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <algorithm>
#include "kit/base/Text.hpp"
#include "kit/extraction/EntityResolver.hpp"
#include "kit/guards/InjectionNeutralizer.hpp"

namespace lumo {
namespace {

constexpr std::size_t kMinNameCharacters = 3;

std::size_t characterCount(const std::vector<std::string>& words) {
  std::size_t count = 0;
  for (const auto& w : words) count += text::characterCount(w);
  return count;
}

// The resolver leaves free-standing numbers ("2024", "v2", the parts of "2.1") out of a
// name's key.
bool isFreeStandingNumber(const std::string& word) {
  const std::size_t digitsFrom = !word.empty() && word[0] == 'v' ? 1 : 0;
  return word.size() > digitsFrom &&
         std::all_of(word.begin() + static_cast<std::ptrdiff_t>(digitsFrom), word.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

using Characters = std::vector<std::string>;

// The resolver's key of a run of folded words, as characters.
Characters keyOf(std::vector<Characters>::const_iterator from,
                 std::vector<Characters>::const_iterator to) {
  Characters key;
  for (auto it = from; it != to; ++it) key.insert(key.end(), it->begin(), it->end());
  return key;
}

// Each word's characters; a free-standing number has none.
std::vector<Characters> keyPieces(const std::vector<std::string>& words) {
  std::vector<Characters> pieces;
  pieces.reserve(words.size());
  for (const auto& w : words) {
    pieces.push_back(isFreeStandingNumber(w) ? Characters{} : text::characters(w));
  }
  return pieces;
}

}  // namespace

std::vector<std::string> SealedSpaces::words(std::string_view input) {
  const auto in = icu::UnicodeString::fromUTF8(SuppressPatterns::fold(input));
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
  std::optional<std::vector<Characters>> textPieces;
  for (const auto& space : workspace.listSpaces()) {
    if (space.policy != CloudPolicy::onDeviceOnly || space.id == except) continue;
    const auto name = words(workspace.spaceDisplay(space.id));
    if (name.empty()) continue;
    if (!textWords) textWords = words(text);
    // The exact run of whole words holds for every name, however short: "HR" blocks
    // "meeting with HR" but not "hrs" or "Thread".
    if (std::search(textWords->begin(), textWords->end(), name.begin(), name.end()) !=
        textWords->end()) {
      return space.id;
    }
    if (characterCount(name) < kMinNameCharacters) continue;
    // Runs of as many words as the name, or one more: "Mercy Hospitl" and "Acme Corp"
    // name "Mercy Hospital" and "Acme Co". One word of a longer name ("Mercy", "Blue" of
    // "Blue Harbor") is too common to keep every text using it local.
    const auto namePieces = keyPieces(name);
    const Characters nameKey = keyOf(namePieces.begin(), namePieces.end());
    if (nameKey.size() < kMinNameCharacters) continue;
    if (!textPieces) textPieces = keyPieces(*textWords);
    const std::size_t longest = name.size() + 1;
    for (auto from = textPieces->begin(); from != textPieces->end(); ++from) {
      if (from->empty()) continue;
      const auto left = static_cast<std::size_t>(textPieces->end() - from);
      for (std::size_t count = name.size(); count <= std::min(longest, left); ++count) {
        const Characters key = keyOf(from, from + static_cast<std::ptrdiff_t>(count));
        if (EntityResolver::keysMatch(key, nameKey)) return space.id;
      }
    }
  }
  return std::nullopt;
}

}  // namespace lumo
