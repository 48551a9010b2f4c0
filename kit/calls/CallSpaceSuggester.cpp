/*
 * Scores each space by how often its display name and signals occur in a transcript, and returns
 * the one with the most hits. suggest normalises the transcript once and tabulates its words;
 * single-word terms are then looked up in that table, while terms with separators are searched for
 * in the text. Transcript and terms pass through the same normalisation, without which they would
 * not compare equal.
 */
#include "kit/calls/CallSpaceSuggester.hpp"

#include <algorithm>
#include <map>
#include <set>
#include "kit/base/Text.hpp"

namespace lumo {

using namespace text;

namespace {

// Filters display-name tokens only; a domain, person or title equal to one of these still counts.
const std::set<std::string, std::less<>> kStopWords = {
    "project", "the", "and", "inc", "llc", "co", "corp", "team", "app", "space", "client"};

// Splits already lower-cased, NFC text.
std::vector<std::string> splitLowered(std::string_view lowered) {
  std::vector<std::string> out;
  // Neighbouring bounds enclose one character, so a multi-byte letter such as "ñ" is tested whole
  // rather than byte by byte.
  const auto bounds = characterBoundaries(lowered);
  std::size_t wordStart = 0;
  bool inWord = false;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const auto ch = lowered.substr(bounds[i], bounds[i + 1] - bounds[i]);
    const bool part = ch.size() == 1 ? std::isalnum(static_cast<unsigned char>(ch[0])) != 0
                                     : isLetterOrNumber(ch);
    if (part && !inWord) wordStart = bounds[i];
    if (!part && inWord) out.emplace_back(lowered.substr(wordStart, bounds[i] - wordStart));
    inWord = part;
  }
  // A word that runs to the end of the text has no separator to close it.
  if (inWord) out.emplace_back(lowered.substr(wordStart));
  return out;
}

// NFC makes composed and decomposed accents compare equal, but does not remove them: "ñ" and "n"
// stay different.
std::string lowered(std::string_view text) { return toLower(nfc(sanitizeUtf8(text))); }

// True for "acme", false for "acme.io", which splits into two words.
bool onlyLettersAndNumbers(std::string_view term) {
  return splitLowered(term) == std::vector<std::string>{std::string(term)};
}

}  // namespace

std::vector<std::string> CallSpaceSuggester::words(std::string_view text) {
  return splitLowered(lowered(text));
}

std::int64_t CallSpaceSuggester::occurrences(std::string_view phrase, std::string_view text) {
  // An empty phrase would match at 0 and advance by 0, so the loop would never end.
  if (phrase.empty()) return 0;
  std::int64_t n = 0;
  for (auto at = text.find(phrase); at != std::string_view::npos;
       at = text.find(phrase, at + phrase.size()))
    ++n;
  return n;
}

std::optional<CallSpaceSuggester::Suggestion> CallSpaceSuggester::suggest(
    std::string_view transcript, const std::vector<Space>& spaces,
    const std::vector<SpaceSignals>& spaceSignals) {
  const std::string text = lowered(transcript);
  std::unordered_map<std::string, std::int64_t> counts;
  for (auto& w : splitLowered(text)) ++counts[std::move(w)];

  const auto count = [&](std::string_view raw) -> std::int64_t {
    const std::string term = lowered(raw);
    if (term.empty()) return 0;
    if (onlyLettersAndNumbers(term)) {
      const auto it = counts.find(term);
      return it == counts.end() ? 0 : it->second;
    }
    return occurrences(term, text);
  };

  std::map<std::string, const SpaceSignals*> signalsByID;
  // emplace keeps the first entry for an id; later ones with the same id are ignored.
  for (const auto& s : spaceSignals) signalsByID.emplace(s.spaceID, &s);

  std::vector<const Space*> ordered;
  for (const auto& s : spaces) ordered.push_back(&s);
  // Visiting ids in ascending order, with the strict comparison below, gives a tie to the smaller
  // id.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Space* a, const Space* b) { return a->id < b->id; });

  std::optional<Suggestion> best;
  for (const Space* space : ordered) {
    Suggestion s{space->id, space->display, 0, false};
    const auto add = [&s](std::int64_t c, bool strong) {
      if (c <= 0) return;
      s.hits += c;
      s.strong = s.strong || strong;
    };
    // Sources add up: two mentions of "Quillmar", as name token and as title, make 4 hits.
    for (const auto& token : words(space->display))
      if (!kStopWords.count(token) && characterCount(token) >= 4) add(count(token), true);
    if (const auto it = signalsByID.find(space->id); it != signalsByID.end()) {
      for (const auto& domain : it->second->domains) add(count(domain), true);
      for (const auto& person : it->second->people) add(count(person), contains(person, "@"));
      for (const auto& title : it->second->titleSubstrings)
        if (characterCount(title) >= 4) add(count(title), true);
    }
    if (s.hits > 0 && (!best || s.hits > best->hits)) best = std::move(s);
  }
  return best;
}

}  // namespace lumo
