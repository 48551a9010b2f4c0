#include "kit/model/StructuredDecoder.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <limits>

#include "kit/base/Text.hpp"

namespace lumo {

namespace {

constexpr std::string_view kFence = "```";

// The code point starting at byte `i`, and the byte after it; U+FFFD for a bad sequence.
UChar32 codePointAt(std::string_view s, std::size_t& i) {
  UChar32 c = 0;
  auto pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(pos);
  return c < 0 ? 0xFFFD : c;
}

UChar32 codePointBefore(std::string_view s, std::size_t i) {
  UChar32 c = 0;
  auto pos = static_cast<int32_t>(i);
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, pos, c);
  return c < 0 ? 0xFFFD : c;
}

int clusterBreak(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK); }

// Whether the ASCII byte at `i` is a whole user-perceived character: a bracket followed
// by a combining mark (or joined to a preceding prepend mark) is part of another one.
bool isWholeCharacter(std::string_view s, std::size_t i) {
  if (i > 0 && clusterBreak(codePointBefore(s, i)) == U_GCB_PREPEND) return false;
  std::size_t next = i + 1;
  if (next >= s.size()) return true;
  const int gcb = clusterBreak(codePointAt(s, next));
  return gcb != U_GCB_EXTEND && gcb != U_GCB_ZWJ && gcb != U_GCB_SPACING_MARK;
}

// Trims spaces and tabs, any Unicode space separator included; line breaks stay.
std::string_view trimSpaces(std::string_view s) {
  auto isSpace = [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; };
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!isSpace(codePointAt(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    UChar32 c = codePointBefore(s, end);
    if (!isSpace(c)) break;
    end -= static_cast<std::size_t>(U8_LENGTH(c));
  }
  return s.substr(begin, end - begin);
}

// The text to search: the inside of the first fenced block, minus a "json" (or empty)
// language line; the whole reply when there is no complete fence.
std::string_view searchArea(std::string_view reply) {
  const auto open = reply.find(kFence);
  if (open == std::string_view::npos) return reply;
  const auto innerStart = open + kFence.size();
  const auto close = reply.find(kFence, innerStart);
  if (close == std::string_view::npos) return reply;
  std::string_view inner = reply.substr(innerStart, close - innerStart);
  const auto lineEnd = inner.find('\n');
  if (lineEnd == std::string_view::npos) return inner;
  const std::string language = text::toLower(trimSpaces(inner.substr(0, lineEnd)));
  if (language.empty() || language == "json") return inner.substr(lineEnd + 1);
  return inner;
}

}  // namespace

std::string StructuredDecoder::extractJSON(std::string_view reply) {
  const std::string_view area = searchArea(reply);
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < area.size(); ++i) {
    if ((area[i] == '{' || area[i] == '[') && isWholeCharacter(area, i)) {
      start = i;
      break;
    }
  }
  if (start == std::string_view::npos) {
    throw SpikeError::decode("no JSON object/array found");
  }
  const char opener = area[start];
  const char closer = opener == '{' ? '}' : ']';
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = start; i < area.size(); ++i) {
    const char c = area[i];
    const bool special = c == '{' || c == '}' || c == '[' || c == ']' || c == '"' || c == '\\';
    if (!special || !isWholeCharacter(area, i)) {
      // Any other character (a bracket carrying a combining mark included) only ends an
      // escape. Continuation bytes of a multi-byte character are part of the same one.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) escaped = false;
      continue;
    }
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      inString = !inString;
    } else if (inString) {
      continue;
    } else if (c == opener) {
      ++depth;
    } else if (c == closer) {
      if (depth == 1) return std::string(area.substr(start, i - start + 1));
      --depth;
    }
  }
  throw SpikeError::decode("unbalanced JSON");
}

namespace {

// A JSON escape ("\u001b", "\u202e") survives the cleaning of the raw reply and decodes to the
// control itself; every string the model wrote is cleaned once decoded.
void cleanStrings(Json& value) {
  if (value.is_string()) {
    value = text::boundedModelText(value.get_ref<const std::string&>(),
                                   std::numeric_limits<std::size_t>::max(), text::Lines::many);
  } else if (value.is_structured()) {
    for (auto& item : value) cleanStrings(item);
  }
}

}  // namespace

Json StructuredDecoder::parseExtracted(const std::string& extracted) {
  if (!text::isValidUtf8(extracted)) throw SpikeError::decode("not utf8");
  // The parser and the cleaning below recurse once per level: a reply nested a few
  // thousand levels deep would overflow the stack, so depth is bounded before either runs.
  if (nestsTooDeep(extracted)) {
    throw decodeFailure("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                        extracted);
  }
  Json value;
  try {
    // One out-of-range number must not lose the whole reply: it reads as absent.
    value = Json::parse(overflowingNumbersAsNull(extracted));
  } catch (const std::exception& e) {
    throw decodeFailure(e.what(), extracted);
  }
  cleanStrings(value);
  return value;
}

Json StructuredDecoder::decodeJson(std::string_view reply) {
  return parseExtracted(extractJSON(reply));
}

SpikeError StructuredDecoder::decodeFailure(const std::string& reason,
                                            const std::string& extracted) {
  return SpikeError::decode(reason + " \u2014 extracted: " + text::prefix(extracted, 160));
}

}  // namespace lumo
