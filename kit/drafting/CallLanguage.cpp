/*
 * Classifies text as English, Spanish, mixed or unknown by counting listed words, and converts the
 * result to and from its JSON string. detect lower-cases the text, then walks its code points
 * once, cutting out words and looking for Spanish marks on the way. Each word is looked up in a
 * shared table built from the two lists, and the two totals are compared at the end.
 */
#include "kit/drafting/CallLanguage.hpp"

#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

#include "kit/base/Text.hpp"

namespace lumo {

// Entries in both lists must be lower case, composed and at most kLongestListed bytes long. They
// are compared byte for byte with lowered text, and their size is used unchecked as a bucket
// index.
const std::array<std::string_view, 17> CallLanguage::enWords = {
    "the",    "and",   "for",     "with", "this", "that", "will", "send", "tomorrow",
    "thanks", "hello", "meeting", "week", "have", "need", "let",  "your"};

const std::array<std::string_view, 23> CallLanguage::esWords = {
    "el",    "la",     "los",    "las",     "que",  "de",      "y",     "en",
    "para",  "con",    "por",    "una",     "uno",  "es",      "está",  "estamos",
    "envío", "enviar", "mañana", "gracias", "hola", "reunión", "semana"};

// detect doesn't read this array but asks isSpanishMark, so a change to the marks has to be made
// in both places.
const std::array<std::string_view, 8> CallLanguage::esDiacritics = {
    "\u00E1", "\u00E9", "\u00ED", "\u00F3", "\u00FA", "\u00F1", "\u00BF", "\u00A1"};

std::string CallLanguage::rawValue() const {
  switch (value_) {
    case en:
      return "en";
    case es:
      return "es";
    case mixed:
      return "mixed";
    case unknown:
      return "unknown";
  }
  return "unknown";
}

std::optional<CallLanguage> CallLanguage::fromRawValue(std::string_view raw) {
  // Comparing with rawValue keeps the spelling of the names in one place and makes the match
  // exact, so "EN" finds nothing.
  for (const Value v : {en, es, mixed, unknown}) {
    if (CallLanguage(v).rawValue() == raw) return CallLanguage(v);
  }
  return std::nullopt;
}

namespace {

// No listed word is longer than this many bytes: longer words skip the lookups.
constexpr std::size_t kLongestListed = 8;

// The listed words bucketed by byte length: a word is compared only with the few listed
// words of its own length.
struct Vocabulary {
  struct Entry {
    std::string_view word;
    bool english;
  };
  // Lengths count bytes, not letters: "reunión" has seven letters but takes 8 bytes and lands in
  // the last bucket. The extra slot makes that index valid.
  std::array<std::vector<Entry>, kLongestListed + 1> byLength;

  Vocabulary() {
    // English goes in first and find returns the first match, so a word added to both lists would
    // count as English.
    for (const auto w : CallLanguage::enWords) byLength[w.size()].push_back({w, true});
    for (const auto w : CallLanguage::esWords) byLength[w.size()].push_back({w, false});
  }
  const Entry* find(std::string_view word) const {
    if (word.size() > kLongestListed) return nullptr;
    for (const auto& e : byLength[word.size()]) {
      if (e.word == word) return &e;
    }
    return nullptr;
  }
  static const Vocabulary& shared() {
    // Built on the first call and only read afterwards. Its entries view string literals, so they
    // stay valid.
    static const Vocabulary vocabulary;
    return vocabulary;
  }
};

// The code points of esDiacritics.
bool isSpanishMark(UChar32 c) {
  switch (c) {
    case 0xE1:
    case 0xE9:
    case 0xED:
    case 0xF3:
    case 0xFA:
    case 0xF1:
    case 0xBF:
    case 0xA1:
      return true;
    default:
      return false;
  }
}

}  // namespace

CallLanguage CallLanguage::detect(std::string_view text) {
  const std::string lower = text::toLower(text);
  int englishHits = 0;
  int spanishHits = 0;
  const Vocabulary& vocabulary = Vocabulary::shared();
  // Composing can shorten a word, so a decomposed one gets a wider limit of 24 bytes: "reunión"
  // typed with a separate accent has 9 bytes and would otherwise be rejected by length. Beyond 24
  // bytes the word goes to find as it is, which turns it down without the cost of composing.
  const auto count = [&](std::string_view word, bool decomposed) {
    // A decomposed accent composes first, so "está" matches however it was typed.
    const Vocabulary::Entry* entry = decomposed && word.size() <= 3 * kLongestListed
                                         ? vocabulary.find(text::nfc(word))
                                         : vocabulary.find(word);
    if (entry) ++(entry->english ? englishHits : spanishHits);
  };

  // One pass: words are runs of letters, a combining mark continuing the word it follows;
  // the Spanish marks are looked for at the same time.
  const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
  const auto length = static_cast<int32_t>(lower.size());
  bool anyWord = false;
  bool marked = false;
  // A start of -1 means that the scan is between words.
  int32_t start = -1;
  bool decomposed = false;
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    UChar32 c;
    // This advances i past the code point and gives a negative c for malformed bytes. Those get an
    // empty mask and so end a word like any other separator.
    U8_NEXT(bytes, i, length, c);
    const int32_t mask = c < 0 ? 0 : U_GET_GC_MASK(c);
    marked = marked || isSpanishMark(c);
    if ((mask & U_GC_L_MASK) != 0) {
      if (start < 0) start = at;
    } else if ((mask & U_GC_M_MASK) != 0 && start >= 0) {
      decomposed = true;
    } else if (start >= 0) {
      anyWord = true;
      count(std::string_view(lower).substr(start, at - start), decomposed);
      start = -1;
      decomposed = false;
    }
  }
  // Words are counted when a separator follows, so one that runs to the end of the text is counted
  // here.
  if (start >= 0) {
    anyWord = true;
    count(std::string_view(lower).substr(start), decomposed);
  }
  // This comes before the bonus for marks, so "¿?" stays unknown although it contains a mark.
  if (!anyWord) return unknown;
  if (marked) ++spanishHits;

  if (englishHits == 0 && spanishHits == 0) return unknown;
  const int smaller = std::min(englishHits, spanishHits);
  // The multiplication tests for a third without rounding: 4 to 3 gives 9 >= 7 and is mixed, while
  // 5 to 2 gives 6 < 7 and is English. Equal counts always end here, so the last line never has to
  // break a tie.
  if (smaller > 0 && 3 * smaller >= englishHits + spanishHits) return mixed;
  return englishHits < spanishHits ? es : en;
}

void to_json(nlohmann::json& j, CallLanguage language) { j = language.rawValue(); }

void from_json(const nlohmann::json& j, CallLanguage& language) {
  // A value that isn't a string already throws in get. In either failure the target keeps its old
  // value.
  const auto parsed = CallLanguage::fromRawValue(j.get<std::string>());
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a call language", &j);
  language = *parsed;
}

}  // namespace lumo
