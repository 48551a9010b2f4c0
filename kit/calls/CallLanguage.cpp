/*
 * Guesses whether a text is English, Spanish or a mix by counting hits in two short word lists.
 * detect() lowercases the text, lets forEachWord() cut it into words, adds at most one hit for
 * Spanish marks and compares the two counts. The result travels through JSON as its raw string.
 */
#include "kit/calls/CallLanguage.hpp"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

#include "kit/base/Text.hpp"

namespace lumo {

const std::array<std::string_view, 17> CallLanguage::enWords = {
    "the",    "and",   "for",     "with", "this", "that", "will", "send", "tomorrow",
    "thanks", "hello", "meeting", "week", "have", "need", "let",  "your"};

const std::array<std::string_view, 23> CallLanguage::esWords = {
    "el",    "la",     "los",    "las",     "que",  "de",      "y",     "en",
    "para",  "con",    "por",    "una",     "uno",  "es",      "está",  "estamos",
    "envío", "enviar", "mañana", "gracias", "hola", "reunión", "semana"};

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
  // Compares against rawValue() itself, so the spellings are kept in one place; a new value must
  // also join this list to be readable.
  for (const Value v : {en, es, mixed, unknown}) {
    if (CallLanguage(v).rawValue() == raw) return CallLanguage(v);
  }
  return std::nullopt;
}

namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Calls `visit` with each maximal run of letters. A combining mark continues the word it
// follows, so a decomposed "está" stays one word, as its precomposed form would.
template <class Visit>
void forEachWord(std::string_view text, Visit&& visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t start = -1;
  int32_t i = 0;
  while (i < length) {
    const int32_t at = i;
    UChar32 c;
    // U8_NEXT moves i past the character, so `at` keeps where it began and the slice below leaves
    // the separator out. Malformed bytes give a negative c, whose empty mask ends the word like a
    // space would.
    U8_NEXT(bytes, i, length, c);
    const int32_t mask = c < 0 ? 0 : U_GET_GC_MASK(c);
    const bool letter = (mask & U_GC_L_MASK) != 0;
    const bool mark = (mask & U_GC_M_MASK) != 0;
    if (letter || (mark && start >= 0)) {
      if (start < 0) start = at;
    } else if (start >= 0) {
      visit(text.substr(start, at - start));
      start = -1;
    }
  }
  // A word that runs to the end of the text meets no separator, so it is reported here.
  if (start >= 0) visit(text.substr(start));
}

}  // namespace

CallLanguage CallLanguage::detect(std::string_view text) {
  const std::string lower = text::toLower(text);
  bool anyWord = false;
  int englishHits = 0;
  int spanishHits = 0;
  forEachWord(lower, [&](std::string_view word) {
    anyWord = true;
    // ASCII words need no composing. Other words are composed first, so that a decomposed accent
    // can match the list, and are checked against Spanish alone, as the English list is all ASCII.
    if (text::isAscii(word)) {
      if (listed(enWords, word)) ++englishHits;
      if (listed(esWords, word)) ++spanishHits;
      return;
    }
    const std::string composed = text::nfc(word);
    if (listed(esWords, composed)) ++spanishHits;
  });
  if (!anyWord) return unknown;
  const bool marked = std::any_of(esDiacritics.begin(), esDiacritics.end(),
                                  [&](auto mark) { return lower.find(mark) != std::string::npos; });
  // One hit however many marks there are: "the café" scores one English word and one Spanish mark,
  // which comes out as mixed.
  if (marked) ++spanishHits;

  if (englishHits == 0 && spanishHits == 0) return unknown;
  const int smaller = std::min(englishHits, spanishHits);
  // Mixed means the weaker language has at least a third of the hits: 1 of 3 is mixed, 1 of 4 is
  // not. A tie above zero is always mixed, so the last line never has to break one.
  if (smaller > 0 && 3 * smaller >= englishHits + spanishHits) return mixed;
  return englishHits < spanishHits ? es : en;
}

void to_json(nlohmann::json& j, CallLanguage language) { j = language.rawValue(); }

void from_json(const nlohmann::json& j, CallLanguage& language) {
  const auto parsed = CallLanguage::fromRawValue(j.get<std::string>());
  // Uses the library's own type error, so an unknown name fails in the same way as a value that is
  // not a string.
  if (!parsed) throw nlohmann::json::type_error::create(302, "not a call language", &j);
  language = *parsed;
}

}  // namespace lumo
