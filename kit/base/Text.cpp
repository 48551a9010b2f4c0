#include "kit/base/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "kit/base/Error.hpp"
#include "kit/base/Utf16.hpp"

namespace lumo::text {
namespace {

// Valid UTF-8 passes through untouched; anything else is replaced byte by byte with U+FFFD.
class Valid {
 public:
  explicit Valid(std::string_view s) : view_(s) {
    // ASCII is valid, and eight bytes a step tell it.
    if (!isAscii(s) && !utf8::isValid(s)) {
      owned_ = sanitizeUtf8(s);
      view_ = owned_;
    }
  }
  std::string_view view() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};

// Creating a character iterator loads break rules (~1 MB the process keeps); each thread
// keeps one, made at the first text whose characters need it.
icu::BreakIterator& characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale by its empty id: Locale::getRoot() would set up ICU's whole table
    // of common locales as well.
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale(""), status));
    if (U_FAILURE(status) || !it) {
      throw Error(std::string("ICU break iterator: ") + u_errorName(status));
    }
    return it;
  }();
  return *iterator;
}

// Walks character boundaries over valid UTF-8 in place: ICU's UTF-8 UText reports
// native indexes as byte offsets, so no UTF-16 copy is needed. The iterator keeps its own
// shallow clone of the UText, which it never reads again once the next text is set.
icu::BreakIterator& charactersOf(std::string_view valid) {
  icu::BreakIterator& it = characterIterator();
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, valid.data(), static_cast<int64_t>(valid.size()), &status);
  it.setText(&text, status);
  utext_close(&text);
  if (U_FAILURE(status)) throw Error(std::string("ICU text: ") + u_errorName(status));
  return it;
}

// The common code points beyond ASCII that isPlain admits, in order. The tests hold every
// one of them to ICU: its case mapping and folding, its grapheme break class and its NFC
// quick check.
struct CodePointRange {
  int32_t first, last;
};
constexpr CodePointRange kPlainRanges[] = {
    {0x00A0, 0x00B4},   {0x00B6, 0x00DE},   {0x00E0, 0x00FF},    // Latin-1 but µ and ß
    {0x2010, 0x2027},   {0x2030, 0x205E},                        // dashes, quotes, bullets
    {0x20A0, 0x20C0},                                            // currency
    {0x2190, 0x2328},   {0x232B, 0x23FF},                        // arrows, technical
    {0x2500, 0x27BF},                                            // box drawing, dingbats
    {0x3000, 0x3029},   {0x3030, 0x303F},                        // CJK punctuation
    {0x3041, 0x3096},   {0x30A0, 0x30FF},                        // kana
    {0x4E00, 0x9FFF},                                            // CJK ideographs
    {0xFFFC, 0xFFFD},                                            // object, replacement
    {0x1F300, 0x1F3FA}, {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF},  // emoji but skin tones
    {0x1F900, 0x1F9FF},
};

bool isPlainCodePoint(int32_t c) {
  if (c < kPlainRanges[0].first) return false;
  for (const auto& range : kPlainRanges) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

// The plain code points NFKC maps to others (compatibility forms: the no-break space, "…",
// "½", "²", the ideographic space…), in order.
constexpr int32_t kPlainCompatibilityForms[] = {
    0x00A0, 0x00A8, 0x00AA, 0x00AF, 0x00B2, 0x00B3, 0x00B4, 0x00B8, 0x00B9, 0x00BA,
    0x00BC, 0x00BD, 0x00BE, 0x2011, 0x2017, 0x2024, 0x2025, 0x2026, 0x2033, 0x2034,
    0x2036, 0x2037, 0x203C, 0x203E, 0x2047, 0x2048, 0x2049, 0x2057, 0x20A8, 0x222C,
    0x222D, 0x222F, 0x2230, 0x3000, 0x3036, 0x3038, 0x3039, 0x303A, 0x30FF,
};

bool isCompatibilityForm(int32_t c) {
  return std::binary_search(std::begin(kPlainCompatibilityForms),
                            std::end(kPlainCompatibilityForms), c);
}

// Walks valid UTF-8 made of ASCII and plain code points, handing each code point and its
// bytes to `visit`; false as soon as one is neither (or the bytes are not UTF-8).
template <class Visit>
bool eachPlain(std::string_view s, Visit visit) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < s.size(); i += length) {
    const int32_t c = utf8::decode(s, i, length);
    if (c < 0 || (c >= 0x80 && !isPlainCodePoint(c))) return false;
    visit(c, s.substr(i, length));
  }
  return true;
}

// Lower case (and case fold: they agree on plain text) of ASCII and plain code points;
// nullopt when the text holds anything else. Latin-1's capitals "À"–"Þ" ("×" aside) sit
// 0x20 below their small letters, which in UTF-8 is the second byte's 0x20.
std::optional<std::string> lowerPlain(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const bool plain = eachPlain(s, [&](int32_t c, std::string_view bytes) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 0x20);
    } else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
      out += bytes[0];
      out += static_cast<char>(bytes[1] + 0x20);
    } else {
      out.append(bytes);
    }
  });
  if (!plain) return std::nullopt;
  return out;
}

// Code points that join no neighbour of their kind: every rule that keeps two code points
// in one character needs a combining or spacing mark, a joiner, a Hangul jamo, a regional
// indicator or a prepended mark on one side, so between two of these there is always a
// boundary, but inside "\r\n". Letters without combining marks, CJK, punctuation and most
// emoji are such code points.
bool standsAlone(int32_t c) {
  if (c < 0) return false;                           // not valid UTF-8: left to ICU
  if (c < 0x80 || isPlainCodePoint(c)) return true;  // Other, Control, CR or LF
  const int kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
  return kind == U_GCB_OTHER || kind == U_GCB_CONTROL || kind == U_GCB_CR || kind == U_GCB_LF;
}

// Character boundaries over valid UTF-8 with a break iterator's first/last/next/previous:
// a code point at a time while both code points beside a boundary stand alone, ICU's
// iterator from the first boundary that needs its rules on.
class CharacterWalk {
 public:
  explicit CharacterWalk(std::string_view valid)
      : text_(valid), size_(static_cast<int32_t>(valid.size())) {}

  int32_t first() { return icu_ != nullptr ? icu_->first() : at_ = 0; }
  int32_t last() { return icu_ != nullptr ? icu_->last() : at_ = size_; }
  int32_t current() const { return icu_ != nullptr ? icu_->current() : at_; }

  int32_t next() {
    if (icu_ != nullptr) return icu_->next();
    if (at_ >= size_) return icu::BreakIterator::DONE;
    std::size_t length = 0;
    const int32_t c = utf8::decode(text_, static_cast<std::size_t>(at_), length);
    const auto end = static_cast<int32_t>(static_cast<std::size_t>(at_) + length);
    if (standsAlone(c)) {
      if (end == size_) return at_ = end;
      const int32_t after = utf8::decode(text_, static_cast<std::size_t>(end), length);
      if (standsAlone(after) && !(c == '\r' && after == '\n')) return at_ = end;
    }
    return handOver().following(at_);
  }

  int32_t previous() {
    if (icu_ != nullptr) return icu_->previous();
    if (at_ <= 0) return icu::BreakIterator::DONE;
    const int32_t start = startBefore(at_);
    std::size_t length = 0;
    const int32_t c = utf8::decode(text_, static_cast<std::size_t>(start), length);
    if (standsAlone(c)) {
      if (start == 0) return at_ = 0;
      const int32_t before =
          utf8::decode(text_, static_cast<std::size_t>(startBefore(start)), length);
      if (standsAlone(before) && !(before == '\r' && c == '\n')) return at_ = start;
    }
    return handOver().preceding(at_);
  }

 private:
  // Where the code point ending at `end` starts (valid UTF-8: skip continuation bytes).
  int32_t startBefore(int32_t end) const {
    int32_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    return start;
  }

  icu::BreakIterator& handOver() {
    icu_ = &charactersOf(text_);
    return *icu_;
  }

  std::string_view text_;
  int32_t size_;
  int32_t at_ = 0;
  icu::BreakIterator* icu_ = nullptr;
};

// Among ASCII characters only "\r\n" joins two bytes into one character, so an ASCII run
// without it needs no break iterator: the common case of ids, dates and English text.
bool isSimpleAscii(std::string_view s) {
  return isAscii(s) && s.find("\r\n") == std::string_view::npos;
}

// Byte offset after the first `n` characters (the whole size when shorter).
std::size_t prefixEnd(std::string_view valid, std::size_t n) {
  if (n == 0) return 0;
  // Byte n decides too: it must not join the character before it.
  if (isSimpleAscii(valid.substr(0, n + 1))) return std::min(n, valid.size());
  CharacterWalk it(valid);
  it.first();
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t next = it.next();
    if (next == icu::BreakIterator::DONE) return valid.size();
  }
  return static_cast<std::size_t>(it.current());
}

UChar32 firstCodePoint(std::string_view s) {
  if (s.empty()) return -1;
  std::size_t length = 0;
  const int32_t c = utf8::decode(s, 0, length);
  return c < 0 ? 0xFFFD : c;
}

bool hasCategory(std::string_view character, uint32_t mask) {
  const UChar32 c = firstCodePoint(character);
  return c >= 0 && (U_GET_GC_MASK(c) & mask) != 0;
}

// ASCII letters map and fold one to one, whatever the locale; the root locale's case
// mapping would set up ICU's locale data (~0.7 MB the process keeps) for a plain A-Z shift.
std::string shiftAsciiLetters(std::string_view s, char from, char to) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
  }
  return out;
}

using CodePointTest = bool (*)(UChar32);

// ASCII answers without ICU's property tables: tab and space are its only blanks, tab
// through carriage return and space its only white space.
bool isBlankCodePoint(UChar32 c) { return c < 0x80 ? c == ' ' || c == '\t' : u_isblank(c); }
bool isWhiteCodePoint(UChar32 c) {
  return c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : u_isUWhiteSpace(c);
}

// Trims code points matching `test` from both ends of valid UTF-8.
std::string trim(std::string_view s, CodePointTest test) {
  if (isAscii(s)) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && test(static_cast<unsigned char>(s[begin]))) ++begin;
    while (end > begin && test(static_cast<unsigned char>(s[end - 1]))) --end;
    return std::string(s.substr(begin, end - begin));
  }
  const Valid valid(s);
  const std::string_view v = valid.view();
  std::size_t begin = 0, length = 0;
  while (begin < v.size() && test(utf8::decode(v, begin, length))) begin += length;
  std::size_t end = v.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(v[start]) & 0xC0) == 0x80) --start;
    if (!test(utf8::decode(v, start, length))) break;
    end = start;
  }
  return std::string(v.substr(begin, end - begin));
}

// Case mapping over UTF-8, with the root locale named by its empty id: going through
// icu::Locale::getRoot() would set up ICU's table of common locales (~0.5 MB the process
// keeps) for the same mapping.
template <class Map>
std::string mapCase(std::string_view s, Map map) {
  const Valid valid(s);
  const std::string_view v = valid.view();
  if (v.size() > static_cast<std::size_t>(INT32_MAX)) throw Error("text too long to map case");
  std::string out;
  out.reserve(v.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  map(icu::StringPiece(v.data(), static_cast<int32_t>(v.size())), sink, status);
  if (U_FAILURE(status)) throw Error(std::string("ICU case mapping: ") + u_errorName(status));
  return out;
}

}  // namespace

bool isValidUtf8(std::string_view s) { return utf8::isValid(s); }

bool isAscii(std::string_view s) {
  // Eight bytes a step: no byte may have its high bit set.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 32 <= s.size(); i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, s.data() + i, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3]) & kHighBits) return false;
  }
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, sizeof w);
    if (w & kHighBits) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  }
  return true;
}

bool isPlain(std::string_view s) {
  return isAscii(s) || eachPlain(s, [](int32_t, std::string_view) {});
}

std::string sanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t length = 0;
  for (std::size_t i = 0; i < s.size(); i += length) {
    if (utf8::decode(s, i, length) < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(i, length));
    }
  }
  return out;
}

std::string toLower(std::string_view s) {
  if (isAscii(s)) return shiftAsciiLetters(s, 'A', 'a');
  if (auto lower = lowerPlain(s)) return std::move(*lower);
  return mapCase(s, [](icu::StringPiece in, icu::ByteSink& out, UErrorCode& status) {
    icu::CaseMap::utf8ToLower("", 0, in, out, nullptr, status);
  });
}

std::string toUpper(std::string_view s) {
  if (isAscii(s)) return shiftAsciiLetters(s, 'a', 'A');
  return mapCase(s, [](icu::StringPiece in, icu::ByteSink& out, UErrorCode& status) {
    icu::CaseMap::utf8ToUpper("", 0, in, out, nullptr, status);
  });
}

std::string foldCase(std::string_view s) {
  if (isAscii(s)) return shiftAsciiLetters(s, 'A', 'a');
  if (auto folded = lowerPlain(s)) return std::move(*folded);
  return mapCase(s, [](icu::StringPiece in, icu::ByteSink& out, UErrorCode& status) {
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, in, out, nullptr, status);
  });
}

std::size_t characterCount(std::string_view s) {
  if (s.empty()) return 0;
  if (isSimpleAscii(s)) return s.size();
  const Valid valid(s);
  CharacterWalk it(valid.view());
  it.first();
  std::size_t count = 0;
  while (it.next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::vector<std::size_t> characterBoundaries(std::string_view s) {
  std::vector<std::size_t> out;
  if (isSimpleAscii(s)) {
    out.resize(s.size() + 1);
    for (std::size_t i = 0; i <= s.size(); ++i) out[i] = i;
    return out;
  }
  out.push_back(0);
  CharacterWalk it(s);
  it.first();
  for (int32_t end = it.next(); end != icu::BreakIterator::DONE; end = it.next()) {
    out.push_back(static_cast<std::size_t>(end));
  }
  return out;
}

std::vector<std::string> characters(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  const Valid valid(s);
  const std::string_view v = valid.view();
  CharacterWalk it(v);
  int32_t start = it.first();
  for (int32_t end = it.next(); end != icu::BreakIterator::DONE; start = end, end = it.next()) {
    out.emplace_back(
        v.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  return out;
}

std::string prefix(std::string_view s, std::size_t n) {
  // ASCII up to byte n (which must not join the character before it): a plain cut.
  if (isSimpleAscii(s.substr(0, n < s.size() ? n + 1 : s.size()))) {
    return std::string(s.substr(0, n));
  }
  const Valid valid(s);
  const std::string_view v = valid.view();
  return std::string(v.substr(0, prefixEnd(v, n)));
}

std::string suffix(std::string_view s, std::size_t n) {
  if (n == 0 || s.empty()) return {};
  const Valid valid(s);
  const std::string_view v = valid.view();
  CharacterWalk it(v);
  it.last();
  for (std::size_t i = 0; i < n; ++i) {
    if (it.previous() == icu::BreakIterator::DONE) return std::string(v);
  }
  return std::string(v.substr(static_cast<std::size_t>(it.current())));
}

std::string truncate(std::string_view s, std::size_t n, std::string_view ellipsis) {
  const Valid valid(s);
  const std::string_view v = valid.view();
  const std::size_t room = characterCount(ellipsis);
  // No room for a kept character and the ellipsis: a plain cut.
  const std::size_t keep = room == 0 || room >= n ? n : n - room;
  // One walk: remember where `keep` characters end, then see whether more than `n` exist.
  std::size_t keepEnd = 0;
  if (keep > 0) {
    CharacterWalk it(v);
    it.first();
    for (std::size_t i = 1; i <= n; ++i) {
      const int32_t next = it.next();
      if (next == icu::BreakIterator::DONE) return std::string(v);
      if (i == keep) keepEnd = static_cast<std::size_t>(next);
    }
    if (it.next() == icu::BreakIterator::DONE) return std::string(v);
  } else if (v.empty()) {
    return {};
  }
  std::string out(v.substr(0, keepEnd));
  if (keep < n) out.append(Valid(ellipsis).view());
  return out;
}

bool isLetter(std::string_view character) { return hasCategory(character, U_GC_L_MASK); }

bool isNumber(std::string_view character) { return hasCategory(character, U_GC_N_MASK); }

bool isLetterOrNumber(std::string_view character) {
  return hasCategory(character, U_GC_L_MASK | U_GC_N_MASK);
}

bool isWhitespace(std::string_view character) {
  const UChar32 c = firstCodePoint(character);
  return c >= 0 && u_isUWhiteSpace(c);
}

std::string trimBlanks(std::string_view s) { return trim(s, isBlankCodePoint); }

std::string trimWhitespace(std::string_view s) { return trim(s, isWhiteCodePoint); }

std::vector<std::string> split(std::string_view s, std::string_view separator, bool omitEmpty) {
  std::vector<std::string> out;
  const auto add = [&](std::string_view piece) {
    if (!omitEmpty || !piece.empty()) out.emplace_back(piece);
  };
  if (separator.empty()) {
    add(s);
    return out;
  }
  std::size_t start = 0;
  for (std::size_t at = s.find(separator); at != std::string_view::npos;
       at = s.find(separator, start)) {
    add(s.substr(start, at - start));
    start = at + separator.size();
  }
  add(s.substr(start));
  return out;
}

std::vector<std::string> splitLines(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n' && s[i] != '\r') continue;
    out.emplace_back(s.substr(start, i - start));
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> splitWords(std::string_view s) {
  const Valid valid(s);
  const std::string_view v = valid.view();
  std::vector<std::string> out;
  std::size_t start = 0, length = 0;
  for (std::size_t i = 0; i < v.size(); i += length) {
    if (!u_isUWhiteSpace(utf8::decode(v, i, length))) continue;
    if (i > start) out.emplace_back(v.substr(start, i - start));
    start = i + length;
  }
  if (start < v.size()) out.emplace_back(v.substr(start));
  return out;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool endsWith(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

bool contains(std::string_view s, std::string_view needle) {
  return s.find(needle) != std::string_view::npos;
}

bool containsIgnoringCase(std::string_view s, std::string_view needle) {
  if (needle.empty()) return true;
  return foldCase(s).find(foldCase(needle)) != std::string::npos;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, start)) {
    out.append(s.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string singleLine(std::string_view s) {
  std::string out(s);
  for (const char* lineBreak : {"\r\n", "\n", "\r", "\v", "\f", "\u0085", "\u2028", "\u2029"}) {
    if (out.find(lineBreak) != std::string::npos) out = replaceAll(out, lineBreak, " ");
  }
  return out;
}

std::string isolatedIfRightToLeft(std::string_view s) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(s.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s.data(), i, length, c);
    if (c < 0) break;
    const UCharDirection d = u_charDirection(c);
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC)
      return "\u2068" + std::string(s) + "\u2069";
  }
  return std::string(s);
}

std::string withoutControls(std::string_view s) {
  const auto isControl = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && c != '\t' && c != '\n';
  };
  if (std::none_of(s.begin(), s.end(), isControl)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (const char c : s) {
    if (isControl(c)) {
      out += "\uFFFD";
    } else {
      out += c;
    }
  }
  return out;
}

std::string withoutModelControls(std::string_view input) {
  const auto isControl = [](unsigned char u) { return u < 0x20 || u == 0x7f || u == 0xc2; };
  if (isValidUtf8(input) &&
      std::none_of(input.begin(), input.end(), [&](char c) { return isControl(c); })) {
    return std::string(input);
  }
  const std::string repaired = isValidUtf8(input) ? std::string(input) : sanitizeUtf8(input);
  const std::string_view s(repaired);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u == 0x1b) {  // ESC: drop the whole sequence it starts
      ++i;
      if (i < s.size() && s[i] == '[') {
        // CSI: parameter and intermediate bytes up to one final byte in @…~.
        for (++i; i < s.size(); ++i) {
          const auto b = static_cast<unsigned char>(s[i]);
          if (b >= 0x40 && b <= 0x7e) {
            ++i;
            break;
          }
          if (b < 0x20 || b > 0x3f) break;  // not a CSI byte: the sequence was cut short
        }
      } else if (i < s.size() && s[i] == ']') {
        // OSC: up to BEL or the string terminator ESC \.
        for (++i; i < s.size(); ++i) {
          if (s[i] == '\a') {
            ++i;
            break;
          }
          if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '\\') {
            i += 2;
            break;
          }
        }
      } else if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
                 static_cast<unsigned char>(s[i]) < 0x7f) {
        ++i;  // a two-byte escape ("ESC c", "ESC 7")
      }
      continue;
    }
    if (u == '\r') {
      out += '\n';
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if ((u < 0x20 && u != '\t' && u != '\n') || u == 0x7f) {
      ++i;
      continue;
    }
    // C1 controls are U+0080–U+009F: "\xC2\x80"–"\xC2\x9F" in UTF-8.
    if (u == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
      i += 2;
      continue;
    }
    out += s[i];
    ++i;
  }
  return out;
}

namespace {

bool reordersOrHides(UChar32 c) {
  return c == 0x061C || c == 0x180E || c == 0x200B || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
         c == 0xE0001;
}

bool isTag(UChar32 c) { return c >= 0xE0020 && c <= 0xE007F; }

}  // namespace

std::string boundedModelText(std::string_view input, std::size_t maxCharacters, Lines lines) {
  std::string clean = withoutModelControls(input);
  if (lines == Lines::one) clean = singleLine(replaceAll(clean, "\t", " "));
  const std::string_view s(clean);
  std::string out;
  out.reserve(s.size());
  // Tag characters spell a region after a black flag (England's flag); anywhere else they
  // are invisible text a reader never sees.
  bool inFlag = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    UChar32 c = 0;
    U8_NEXT(s.data(), i, s.size(), c);
    if (isTag(c)) {
      if (inFlag) out.append(s.substr(start, i - start));
      continue;
    }
    inFlag = c == 0x1F3F4;
    if (c < 0 || reordersOrHides(c)) continue;
    out.append(s.substr(start, i - start));
  }
  return out.size() <= maxCharacters ? out : prefix(out, maxCharacters);
}

namespace {

// Plain code points are NFC whatever their neighbours (quick check "yes", combining class
// 0), and but for the compatibility forms NFKC too: such text is its own normal form.
bool isOwnNfkc(std::string_view s) {
  bool compatibility = false;
  const bool plain =
      eachPlain(s, [&](int32_t c, std::string_view) { compatibility |= isCompatibilityForm(c); });
  return plain && !compatibility;
}

std::string normalized(std::string_view s, const icu::Normalizer2* (*instance)(UErrorCode&),
                       bool (*isOwnForm)(std::string_view)) {
  if (isAscii(s) || isOwnForm(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  if (U_FAILURE(status)) return sanitizeUtf8(s);
  // Most text is already in the form asked for: a quick check over the UTF-8 spares the
  // round trip through UTF-16.
  if (s.size() <= INT32_MAX && utf8::isValid(s) &&
      normalizer->isNormalizedUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())),
                                   status) &&
      U_SUCCESS(status)) {
    return std::string(s);
  }
  status = U_ZERO_ERROR;
  const icu::UnicodeString out = normalizer->normalize(utf8::toUnicode(s), status);
  return U_SUCCESS(status) ? utf8::toUtf8(out) : sanitizeUtf8(s);
}

}  // namespace

std::string nfc(std::string_view s) {
  return normalized(s, icu::Normalizer2::getNFCInstance, isPlain);
}

std::string nfkc(std::string_view s) {
  return normalized(s, icu::Normalizer2::getNFKCInstance, isOwnNfkc);
}

}  // namespace lumo::text
