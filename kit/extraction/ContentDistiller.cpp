#include "kit/extraction/ContentDistiller.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

constexpr std::string_view kChromeMarkers[] = {
    "Archived Chats",
    "Safeguard Attention",
    "Chats Search",
    "Chats Q Search",
    "- Google Chrome - Tovel",
    "Message co-founder",
    "Starting session",
    "Home > ",
    "Sheet Name",
    "Duplicate Sheet",
    "Delete Sheet",
    "Table Options",
};

const Regex& spacedCapitals() {
  static const Regex regex(R"((?:\b[A-Z] ){3,})");
  return regex;
}

const Regex& whitespaceRun() {
  static const Regex regex(R"(\s{2,})");
  return regex;
}

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the text holds three capitals each followed by a blank ("Q R S "), which any
// match of spacedCapitals needs. Every byte of such a run is a capital or a blank, so the
// scan looks at every sixth byte until one is.
bool mayHaveSpacedCapitals(std::string_view text) {
  const auto runAt = [&](std::size_t i) {
    return isAsciiUpper(text[i]) && text[i + 1] == ' ' && isAsciiUpper(text[i + 2]) &&
           text[i + 3] == ' ' && isAsciiUpper(text[i + 4]) && text[i + 5] == ' ';
  };
  for (std::size_t j = 5; j < text.size(); j += 6) {
    if (text[j] != ' ' && !isAsciiUpper(text[j])) continue;
    // The runs that could hold byte j start within the five bytes before it.
    for (std::size_t i = j - 5; i <= j && i + 6 <= text.size(); ++i) {
      if (runAt(i)) return true;
    }
  }
  return false;
}

// Whether two white-space characters follow each other, which any match of whitespaceRun
// needs. Bytes that are not UTF-8 count as white space, leaving them to the regex.
bool hasWhitespacePair(std::string_view text) {
  bool previous = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    bool space;
    if (bytes[i] < 0x80) {
      space = isAsciiWhiteSpace(static_cast<char>(bytes[i++]));
    } else {
      UChar32 c;
      U8_NEXT(bytes, i, length, c);
      space = c < 0 || u_isUWhiteSpace(c);
    }
    if (space && previous) return true;
    previous = space;
  }
  return false;
}

// The same, first ruled out eight bytes a step: white space is either at most 0x20 or
// not ASCII, and a pair needs two such bytes side by side.
bool mayHaveWhitespaceRun(std::string_view text) {
  if constexpr (std::endian::native != std::endian::little) return hasWhitespacePair(text);
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kTo0x80From0x21 = 0x5F5F5F5F5F5F5F5Full;
  std::uint64_t carry = 0;  // the last byte of the word before was a candidate
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    // High bit of each byte set when the byte is non-ASCII or at most 0x20.
    const std::uint64_t candidate = ((w & kHigh) | ~((w & kLow7) + kTo0x80From0x21)) & kHigh;
    if ((candidate & (candidate >> 8)) || (carry && (candidate & 0x80)))
      return hasWhitespacePair(text);
    carry = candidate >> 63;
  }
  const auto tail = text.substr(i);
  if (carry && !tail.empty()) return hasWhitespacePair(text);
  return hasWhitespacePair(tail);
}

// The block key of a text whose first 121 non-blank characters are ASCII (or that is all
// ASCII): lower-casing, composition and character breaks then act byte by byte, and the
// 121st character, ASCII too, ends the 120th. None for any other text.
std::optional<std::string> asciiBlockKey(std::string_view text) {
  constexpr std::size_t kKeep = 120;
  std::string key;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (isAsciiWhiteSpace(c)) continue;
    if (key.size() == kKeep) return key;
    key += isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

}  // namespace

std::string ContentDistiller::stripChrome(std::string_view input) {
  // The text is copied only when something in it changes.
  std::string changed;
  std::string_view text = input;
  for (auto marker : kChromeMarkers) {
    if (text.find(marker) == std::string_view::npos) continue;
    changed = text::replaceAll(text, marker, " ");
    text = changed;
  }
  // Captured text runs under the regex time limit; text that cannot be cleaned in time
  // is dropped (an empty block is never distilled). Most texts have nothing either
  // pattern could match, found by a plain scan.
  const std::pair<const Regex*, bool (*)(std::string_view)> patterns[] = {
      {&spacedCapitals(), mayHaveSpacedCapitals}, {&whitespaceRun(), mayHaveWhitespaceRun}};
  for (const auto& [pattern, mayMatch] : patterns) {
    if (!mayMatch(text)) continue;
    auto cleaned = pattern->tryReplaceAll(text, " ", kUntrustedRegexLimitMs);
    if (!cleaned) return {};
    changed = std::move(*cleaned);
    text = changed;
  }
  return text::trimWhitespace(text);
}

std::string ContentDistiller::blockKey(std::string_view text) {
  if (auto key = asciiBlockKey(text)) return std::move(*key);
  const auto lowered = icu::UnicodeString::fromUTF8(text::toLower(text));
  icu::UnicodeString kept;
  for (int32_t i = 0; i < lowered.length(); i = lowered.moveIndex32(i, 1)) {
    const UChar32 c = lowered.char32At(i);
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) kept.append(c);
  }
  std::string out;
  kept.toUTF8String(out);
  // Canonically equivalent texts are the same block.
  return text::prefix(text::nfc(out), 120);
}

std::vector<ContentDistiller::Block> ContentDistiller::distinctBlocksWithSource(
    const std::vector<Observation>& observations, std::size_t minChars, std::size_t max) {
  // A block's source is copied only once it is among the blocks returned.
  struct Kept {
    std::string text;
    std::size_t source;
    std::size_t length;
  };
  std::vector<Kept> kept;
  std::unordered_map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < observations.size(); ++i) {
    const auto& o = observations[i];
    if (!o.text) continue;
    std::string cleaned = stripChrome(text::trimWhitespace(*o.text));
    const std::size_t length = text::characterCount(cleaned);
    if (length < minChars) continue;
    auto [it, inserted] = byKey.try_emplace(blockKey(cleaned), kept.size());
    if (inserted) {
      kept.push_back({std::move(cleaned), i, length});
    } else if (length > kept[it->second].length) {
      kept[it->second] = {std::move(cleaned), i, length};
    }
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Kept& a, const Kept& b) { return a.length > b.length; });
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < kept.size() && i < max; ++i)
    blocks.push_back({std::move(kept[i].text), observations[kept[i].source]});
  return blocks;
}

std::vector<std::string> ContentDistiller::distinctBlocks(
    const std::vector<Observation>& observations, std::size_t minChars, std::size_t max) {
  std::vector<std::string> texts;
  for (auto& block : distinctBlocksWithSource(observations, minChars, max)) {
    texts.push_back(std::move(block.text));
  }
  return texts;
}

std::optional<std::string> ContentDistiller::anchorCompany(
    const InteractionExtraction& extraction) {
  for (const auto& e : extraction.entities) {
    if (e.kind == EntityKind::person) continue;
    if (e.role == EntityRole::client || e.role == EntityRole::project ||
        e.role == EntityRole::selfCompany) {
      return e.name;
    }
  }
  return std::nullopt;
}

}  // namespace lumo
