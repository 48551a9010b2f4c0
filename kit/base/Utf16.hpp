#pragma once
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Internal to kit/base: UTF-8 decoding shared by the text and regex helpers. Each byte
// that does not start a well-formed sequence reads as U+FFFD on its own, so offsets into
// the original bytes stay exact.
namespace lumo::utf8 {

// Decodes the code point at `i`; sets `length` to the bytes it spans. Returns -1 (length
// 1) for a byte that does not start a well-formed sequence: stray continuation bytes,
// truncated sequences, overlongs, surrogates and values past U+10FFFF.
inline std::int32_t decode(std::string_view s, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  length = 1;
  if (b0 < 0x80) return b0;
  std::size_t need = 0;
  std::int32_t c = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    return -1;
  }
  if (i + need >= s.size()) return -1;  // truncated at the end
  for (std::size_t k = 1; k <= need; ++k) {
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return -1;
    c = (c << 6) | (b & 0x3F);
  }
  length = need + 1;
  return c;
}

inline bool isValid(std::string_view s) {
  std::size_t i = 0;
  std::size_t length = 0;
  while (i < s.size()) {
    // Runs of plain ASCII eight bytes at a time: notes and JSON files are mostly ASCII.
    while (i + 8 <= s.size()) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= s.size()) break;
    if (decode(s, i, length) < 0) return false;
    i += length;
  }
  return true;
}

// UTF-16 for ICU; when `offsets` is given it receives, for every UTF-16 index (and one
// past the end), the byte offset in `s` where that unit's code point starts.
inline icu::UnicodeString toUnicode(std::string_view s,
                                    std::vector<std::size_t>* offsets = nullptr) {
  icu::UnicodeString out;
  // Never more UTF-16 units than UTF-8 bytes, so one buffer of that size is enough.
  UChar* units = out.getBuffer(static_cast<std::int32_t>(s.size()) + 1);
  if (units == nullptr) return out;
  if (offsets) {
    offsets->clear();
    offsets->reserve(s.size() + 1);
  }
  std::size_t n = 0, length = 0;
  for (std::size_t i = 0; i < s.size(); i += length) {
    std::int32_t c = decode(s, i, length);
    if (c < 0) c = 0xFFFD;
    if (c <= 0xFFFF) {
      units[n++] = static_cast<UChar>(c);
    } else {
      units[n++] = U16_LEAD(c);
      units[n++] = U16_TRAIL(c);
      if (offsets) offsets->push_back(i);
    }
    if (offsets) offsets->push_back(i);
  }
  out.releaseBuffer(static_cast<std::int32_t>(n));
  if (offsets) offsets->push_back(s.size());
  return out;
}

inline std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace lumo::utf8
