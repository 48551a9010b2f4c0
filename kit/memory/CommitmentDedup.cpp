#include "kit/memory/CommitmentDedup.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include <unicode/utf8.h>

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"

namespace lumo {

namespace {

constexpr std::array<std::string_view, 21> kStopWords = {
    "the",    "a",    "an", "to", "for", "of", "and",  "i",   "we",  "you", "they",
    "please", "will", "ll", "is", "are", "be", "them", "him", "her", "it"};

bool isStopWord(std::string_view word) {
  for (auto stop : kStopWords) {
    if (stop == word) return true;
  }
  return false;
}

// Blanks out every "(due" up to the next ")", as the expression "\(due[^)]*\)" does, in
// one pass: a regex search retries at every unclosed "(due" and rescans the rest of the
// text from there, which turns a long description full of them quadratic.
std::string withoutDueParentheticals(std::string s) {
  // Nothing to blank (the common case): the text as it is, not copied.
  const std::size_t first = s.find("(due");
  if (first == std::string::npos || s.find(')', first + 4) == std::string::npos) return s;
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = s.find("(due", at);
    if (open == std::string::npos) break;
    // No ")" after this one means none after any later one either.
    const std::size_t close = s.find(')', open + 4);
    if (close == std::string::npos) break;
    out.append(s, at, open - at).append(" ");
    at = close + 1;
  }
  return out.append(s, at, std::string::npos);
}

// [A-Za-z0-9_] as a table: the tokenizer asks it of every byte. Upper-case letters count
// as the word characters they lower-case to.
constexpr std::array<bool, 256> kWordChars = [] {
  std::array<bool, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
  table['_'] = true;
  return table;
}();

bool isAsciiWordChar(char c) { return kWordChars[static_cast<unsigned char>(c)]; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether ASCII text holds a "(due" (in any case) with a ")" somewhere after it: only
// then does blanking change anything.
bool hasClosedDue(std::string_view s) {
  for (std::size_t open = s.find('('); open != std::string_view::npos;
       open = s.find('(', open + 1)) {
    if (s.size() - open >= 4 && asciiLower(s[open + 1]) == 'd' && asciiLower(s[open + 2]) == 'u' &&
        asciiLower(s[open + 3]) == 'e') {
      return s.find(')', open + 4) != std::string_view::npos;
    }
  }
  return false;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// An ISO date "dddd-dd-dd" starting at `at`, which begins a word, and ending one.
bool isoDateAt(std::string_view s, std::size_t at) {
  if (s.size() - at < 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[at + i] != '-' : !isAsciiDigit(s[at + i])) return false;
  }
  return at + 10 == s.size() || !isAsciiWordChar(s[at + 10]);
}

// The words of the dueWords expression, looked up by first letter.
bool isDueWord(std::string_view w) {
  if (w.size() < 2 || w.size() > 9) return false;
  switch (w[0]) {
    case 'b':
      return w == "by" || w == "before";
    case 'c':
      return w == "cob";
    case 'd':
      return w == "due";
    case 'e':
      return w == "eod";
    case 'f':
      return w == "friday";
    case 'm':
      return w == "monday";
    case 'n':
      return w == "next";
    case 'o':
      return w == "on";
    case 's':
      return w == "saturday" || w == "sunday";
    case 't':
      return w == "today" || w == "tomorrow" || w == "tuesday" || w == "thursday" || w == "this";
    case 'w':
      return w == "wednesday" || w == "week";
    default:
      return false;
  }
}

// The ASCII case of normalize in one pass, giving what its expressions give over the
// lower-cased text: a word is a run of [a-z0-9_] (what \w is in lower-case ASCII); an ISO
// date or a due word that is a whole word goes; every other character but letters and
// digits separates tokens. Words are lower-cased in place as they are read, so the text
// is walked once.
template <class Add>
void asciiTokens(std::string& s, const Add& add) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!isAsciiWordChar(s[i])) {
      ++i;
      continue;
    }
    if (isAsciiDigit(s[i]) && isoDateAt(s, i)) {
      i += 10;
      continue;
    }
    std::size_t end = i;
    for (; end < s.size() && isAsciiWordChar(s[end]); ++end) s[end] = asciiLower(s[end]);
    const std::string_view word = std::string_view(s).substr(i, end - i);
    if (!isDueWord(word)) {
      std::size_t start = 0;
      for (std::size_t under = word.find('_'); under != std::string_view::npos;
           under = word.find('_', start)) {
        if (under > start) add(word.substr(start, under - start));
        start = under + 1;
      }
      if (start < word.size()) add(word.substr(start));
    }
    i = end;
  }
}

CommitmentDedup::Verdict verdictAgainst(const std::optional<std::string>& candidateDue,
                                        const std::optional<std::string>& entryDue) {
  using Verdict = CommitmentDedup::Verdict;
  if (!candidateDue || (entryDue && *entryDue == *candidateDue))
    return Verdict{Verdict::Duplicate{}};
  return Verdict{Verdict::Update{"dueDate"}};
}

// Code points beyond ASCII the tokenizer takes as the expressions read them. Blanks: no
// word character of ICU's (letters, marks, digits, connector punctuation, joiners) nor a
// format character ("\\b" looks back past those), so each ends a word and the last
// expression blanks it: punctuation, signs, arrows, box drawing, emoji and the object
// replacement character a browser puts in a page's text for each embedded object.
// Letters: word characters, so none ends a word, which the last expression then cuts
// there, as it does at "_": Latin-1's letters, kana and CJK ideographs.
struct CodePointRange {
  int32_t first, last;
};
constexpr CodePointRange kBlanks[] = {
    {0x00A0, 0x00A9},   {0x00AB, 0x00AC},   {0x00AE, 0x00B4},   {0x00B6, 0x00B9},
    {0x00BB, 0x00BF},   {0x00D7, 0x00D7},   {0x00F7, 0x00F7},   {0x2010, 0x2027},
    {0x2030, 0x203E},   {0x2041, 0x2053},   {0x2055, 0x205E},   {0x20A0, 0x20C0},
    {0x2190, 0x23FF},   {0x2500, 0x27BF},   {0xFFFC, 0xFFFD},   {0x1F300, 0x1F3FA},
    {0x1F400, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
};
constexpr CodePointRange kLetters[] = {
    {0x00AA, 0x00AA}, {0x00B5, 0x00B5}, {0x00BA, 0x00BA}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6},
    {0x00F8, 0x00FF}, {0x3041, 0x3096}, {0x30A1, 0x30FA}, {0x4E00, 0x9FFF},
};

template <std::size_t N>
bool within(const CodePointRange (&ranges)[N], int32_t c) {
  for (const auto& range : ranges) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

// `s` with each blank beyond ASCII made " " and each letter "_", which the tokenizer reads
// as the expressions read them; nullopt when `s` holds another code point (or is not
// UTF-8).
std::optional<std::string> inAsciiTerms(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += s[i++];
      continue;
    }
    int32_t c = 0;
    U8_NEXT(s.data(), i, s.size(), c);
    if (c >= 0 && within(kBlanks, c)) {
      out += ' ';
    } else if (c >= 0 && within(kLetters, c)) {
      out += '_';
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

CommitmentDedup::TokenSet CommitmentDedup::normalize(std::string_view input) {
  TokenSet tokens;
  const auto add = [&](std::string_view piece) {
    if (piece.size() >= 2 && !isStopWord(piece)) tokens.emplace(piece);
  };
  // ASCII with nothing to blank: lower-cased word by word as it is read.
  if (text::isAscii(input) && !hasClosedDue(input)) {
    std::string s(input);
    asciiTokens(s, add);
    return tokens;
  }
  std::string s = text::toLower(input);
  s = withoutDueParentheticals(std::move(s));
  if (text::isAscii(s)) {
    asciiTokens(s, add);
    return tokens;
  }
  // Beyond ASCII only blanks and letters the tokenizer can stand for (a page's object
  // characters, dashes, quotes, accented letters): the same tokens, no expression compiled.
  if (auto terms = inAsciiTerms(s)) {
    asciiTokens(*terms, add);
    return tokens;
  }
  // Only text beyond ASCII needs the expressions: compiled on the first such text, as
  // each keeps tens of kilobytes for the process's life. Order matters: due words go
  // before punctuation turns into blanks.
  static const Regex isoDate(R"(\b\d{4}-\d{2}-\d{2}\b)");
  static const Regex dueWords(
      R"(\b(by|before|on|due|eod|cob|today|tomorrow|monday|tuesday|wednesday|thursday|friday|saturday|sunday|next|this|week)\b)");
  static const Regex notWordChar("[^a-z0-9 ]");
  s = isoDate.replaceAll(s, " ");
  s = dueWords.replaceAll(s, " ");
  s = notWordChar.replaceAll(s, " ");

  for (const auto& piece : text::split(s, " ", /*omitEmpty=*/true)) add(piece);
  return tokens;
}

bool CommitmentDedup::similar(const TokenSet& a, const TokenSet& b) {
  if (a.empty() || b.empty()) return false;
  const TokenSet& small = a.size() <= b.size() ? a : b;
  const TokenSet& large = a.size() <= b.size() ? b : a;
  std::size_t shared = 0;
  for (const auto& word : small) shared += large.count(word);
  const double i = static_cast<double>(shared);
  const double u = static_cast<double>(a.size() + b.size() - shared);
  if (i / u >= 0.6) return true;
  return i / static_cast<double>(small.size()) >= 0.85;
}

CommitmentDedup::Verdict CommitmentDedup::classify(const StoredCommitment& candidate,
                                                   const std::vector<StoredCommitment>& existing) {
  const TokenSet tokens = normalize(candidate.description);
  for (const auto& entry : existing) {
    if (entry.direction != candidate.direction) continue;
    if (similar(tokens, normalize(entry.description))) {
      return verdictAgainst(candidate.dueDate, entry.dueDate);
    }
  }
  return Verdict{Verdict::New{}};
}

CommitmentDedup::Index::Index(const std::vector<StoredCommitment>& existing) {
  entries_.reserve(existing.size());
  for (const auto& c : existing) add(c);
}

void CommitmentDedup::Index::add(const StoredCommitment& commitment) {
  const std::size_t at = entries_.size();
  entries_.push_back({commitment.direction, commitment.dueDate, normalize(commitment.description)});
  for (const auto& word : entries_.back().tokens) postings_[word].push_back(at);
}

CommitmentDedup::Verdict CommitmentDedup::Index::classify(const StoredCommitment& candidate) const {
  const TokenSet tokens = normalize(candidate.description);
  // Similar sets share at least one word, so only entries listed under one of the
  // candidate's words can decide; they are tried in list order.
  std::vector<std::size_t> sharing;
  for (const auto& word : tokens) {
    auto it = postings_.find(word);
    if (it != postings_.end()) sharing.insert(sharing.end(), it->second.begin(), it->second.end());
  }
  std::sort(sharing.begin(), sharing.end());
  sharing.erase(std::unique(sharing.begin(), sharing.end()), sharing.end());
  for (std::size_t at : sharing) {
    const Entry& entry = entries_[at];
    if (entry.direction != candidate.direction) continue;
    if (similar(tokens, entry.tokens)) return verdictAgainst(candidate.dueDate, entry.dueDate);
  }
  return Verdict{Verdict::New{}};
}

}  // namespace lumo
