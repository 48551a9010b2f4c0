#include "kit/guards/SuppressGrounding.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <unordered_map>
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/guards/InjectionNeutralizer.hpp"

namespace lumo {
namespace {

using Kind = SuppressGrounding::Kind;
using Flag = SuppressGrounding::Flag;

// Cheap tests that rule a pattern out of an ASCII draft: each is true wherever the
// pattern can match (given the draft and its lower-cased copy), so a false one skips the
// pattern. Beyond ASCII, case folding and Unicode letters widen what the patterns take,
// so such drafts run every pattern.
struct Draft {
  std::string_view text;
  std::string lowered;
};
using MayMatch = bool (*)(const Draft&);

bool holdsAny(std::string_view s, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](auto w) { return s.find(w) != std::string_view::npos; });
}
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool mayHoldUrl(const Draft& d) { return holdsAny(d.lowered, {"http", "www."}); }
bool mayHoldDomain(const Draft& d) {
  for (std::size_t dot = d.lowered.find('.'); dot != std::string::npos;
       dot = d.lowered.find('.', dot + 1)) {
    if (dot + 1 < d.lowered.size() && isLower(d.lowered[dot + 1])) return true;
  }
  return false;
}
bool mayHoldMail(const Draft& d) { return d.text.find('@') != std::string_view::npos; }
// Only the "at" half: a run of "at" without a "dot" must still reach the pattern, whose
// overrun on it sends the draft to review.
bool mayHoldSpelledMail(const Draft& d) { return holdsAny(d.lowered, {"at", "arroba"}); }
bool mayHoldAmount(const Draft& d) {
  return holdsAny(d.lowered, {"$", "usd", "mxn", "eur", "gbp", "btc", "eth"});
}
bool mayHoldAmountWord(const Draft& d) {
  return holdsAny(d.lowered, {"dollar", "euro", "pound", "peso"});
}
bool mayHoldCurrencyFirst(const Draft& d) {
  return holdsAny(d.lowered, {"usd", "mxn", "eur", "gbp", "btc", "eth", "cad", "aud", "jpy"});
}
bool mayHoldSpelledAmount(const Draft& d) {
  return holdsAny(d.lowered, {"dollar", "euro", "pound", "peso", "usd", "eur", "gbp", "mxn"});
}
// Two letters and two digits.
bool mayHoldIban(const Draft& d) {
  const std::string& s = d.lowered;
  for (std::size_t i = 0; i + 4 <= s.size(); ++i) {
    if (isLower(s[i]) && isLower(s[i + 1]) && isDigit(s[i + 2]) && isDigit(s[i + 3])) return true;
  }
  return false;
}
bool mayHoldCapital(const Draft& d) { return std::any_of(d.text.begin(), d.text.end(), isUpper); }
// A capital after a lower-case letter or ",;:" and one white-space character.
bool mayHoldNameMidSentence(const Draft& d) {
  const std::string_view s = d.text;
  for (std::size_t i = 2; i < s.size(); ++i) {
    if (isUpper(s[i]) && ((s[i - 1] >= '\t' && s[i - 1] <= '\r') || s[i - 1] == ' ') &&
        (isLower(s[i - 2]) || s[i - 2] == ',' || s[i - 2] == ';' || s[i - 2] == ':')) {
      return true;
    }
  }
  return false;
}
bool namesAPosition(std::string_view lowered) {
  return holdsAny(lowered, {"line", "page", "clause", "section", "paragraph", "para", "item",
                            "step", "row", "col", "fig", "table", "appendi", "exhibit", "schedule",
                            "article", "slide", "bullet"});
}
bool mayHoldPositionalRef(const Draft& d) { return namesAPosition(d.lowered); }
bool never(const Draft&) { return false; }  // "§" is not ASCII
bool mayHoldAcronym(const Draft& d) {
  return holdsAny(d.text, {"SOW", "MSA", "NDA", "SLA", "LOI", "RFP", "RFQ", "MOU", "EULA", "DPA",
                           "BAA", "PRD", "SRS", "SOP"});
}
bool mayHoldArtifactPhrase(const Draft& d) {
  return holdsAny(d.lowered, {"doc", "form", "deck", "sheet", "contract", "agreement", "proposal",
                              "invoice", "memo", "runbook", "spec", "slide"});
}

// The words a case-insensitive rule of the form "\b(one|two …)…" or "\bword…" must start
// with, read off its pattern: the letters each alternative opens with (a letter made
// optional by "?", "*" or "{" ends them before it). Empty when the pattern does not open
// that way or has an alternative outside any group, and then the rule always runs.
std::vector<std::string> leadingWords(std::string_view pattern) {
  if (!pattern.starts_with("\\b")) return {};
  int depth = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (c == '[') {
      i = pattern.find(']', i + 1);
      if (i == std::string_view::npos) return {};
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '|' && depth == 0) {
      return {};
    }
  }
  pattern.remove_prefix(2);
  const auto quantifier = [](char c) { return c == '?' || c == '*' || c == '{'; };
  const auto lettersOf = [&](std::string_view s) {
    std::string word;
    for (std::size_t i = 0; i < s.size() && (isLower(s[i]) || isUpper(s[i])); ++i) {
      if (i + 1 < s.size() && quantifier(s[i + 1])) break;
      word += isUpper(s[i]) ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    }
    return word;
  };
  std::vector<std::string> out;
  if (!pattern.starts_with("(")) {
    out.push_back(lettersOf(pattern));
  } else {
    // Alternatives up to the group's closing parenthesis, none holding a group, the group
    // not optional.
    const std::size_t close = pattern.find(')');
    if (close == std::string_view::npos ||
        (close + 1 < pattern.size() && quantifier(pattern[close + 1]))) {
      return {};
    }
    const std::string_view group = pattern.substr(1, close - 1);
    if (group.find('(') != std::string_view::npos) return {};
    for (const auto& alternative : text::split(group, "|")) out.push_back(lettersOf(alternative));
  }
  if (std::any_of(out.begin(), out.end(), [](const std::string& w) { return w.empty(); }))
    return {};
  return out;
}

// A case-insensitive pattern with its ASCII letters lower-cased (escapes kept): over the
// lower-cased copy of an ASCII draft it finds the same spans without folding every
// character it compares.
std::string lowerCased(std::string_view pattern) {
  std::string out(pattern);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\\') {
      ++i;  // an escape's letter is its meaning
      continue;
    }
    if (isUpper(out[i])) out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

// A pattern over the draft, with the test that rules it out of an ASCII draft and, when it
// ignores case, its twin for the lower-cased copy of one.
//
// A spelled-out address ("ana at acme dot com") is made of address characters, white space
// and brackets only: in an ASCII draft it lies inside one stretch of those that holds
// "at" or "arroba". Each such stretch is searched with the character on either side of
// it, which is what the pattern's boundaries see there in the whole draft.
using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;

Stretches spelledMailStretches(std::string_view lowered) {
  const auto inside = [](char c) {
    return isLower(c) || isDigit(c) || (c >= '\t' && c <= '\r') ||
           std::string_view(" ._%+-()[]").find(c) != std::string_view::npos;
  };
  Stretches out;
  for (std::size_t at = 0; at < lowered.size();) {
    if (!inside(lowered[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < lowered.size() && inside(lowered[end])) ++end;
    const std::string_view stretch = lowered.substr(at, end - at);
    if (stretch.find("at") != std::string_view::npos ||
        stretch.find("arroba") != std::string_view::npos) {
      out.emplace_back(at > 0 ? at - 1 : 0, std::min(end + 1, lowered.size()));
    }
    at = end;
  }
  return out;
}

// Adds [begin, end) widened by a character on either side, joined to the last stretch
// when they meet.
void addStretch(Stretches& out, std::size_t begin, std::size_t end, std::size_t size) {
  begin = begin > 0 ? begin - 1 : 0;
  end = std::min(end + 1, size);
  if (!out.empty() && begin <= out.back().second) {
    out.back().second = std::max(out.back().second, end);
  } else {
    out.emplace_back(begin, end);
  }
}

// A positional reference ("section 4", "clause #2.1") is a word of letters and hyphens
// holding one of its nouns, white space, perhaps "#", and digits with dots and hyphens:
// each such stretch, with the character on either side, is searched on its own.
Stretches positionalStretches(std::string_view lowered) {
  const auto inWord = [](char c) { return isLower(c) || c == '-'; };
  const auto isSpace = [](char c) { return (c >= '\t' && c <= '\r') || c == ' '; };
  Stretches out;
  for (std::size_t at = 0; at < lowered.size();) {
    if (!inWord(lowered[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < lowered.size() && inWord(lowered[end])) ++end;
    std::size_t tail = end;
    while (tail < lowered.size() && isSpace(lowered[tail])) ++tail;
    if (tail > end && tail < lowered.size() && lowered[tail] == '#') ++tail;
    if (tail > end && tail < lowered.size() && isDigit(lowered[tail]) &&
        namesAPosition(lowered.substr(at, end - at))) {
      while (tail < lowered.size() &&
             (isDigit(lowered[tail]) || lowered[tail] == '.' || lowered[tail] == '-')) {
        ++tail;
      }
      addStretch(out, at, tail, lowered.size());
    }
    at = end;
  }
  return out;
}

// An amount ("$4,200", "300 usd") is a run of "$", digits, commas, dots and white space
// holding a digit, and the letters right after it: each such run holding a "$" or followed
// by a currency code is searched on its own.
Stretches amountStretches(std::string_view lowered) {
  const auto inRun = [](char c) {
    return isDigit(c) || c == '$' || c == ',' || c == '.' || (c >= '\t' && c <= '\r') || c == ' ';
  };
  Stretches out;
  for (std::size_t at = 0; at < lowered.size();) {
    if (!inRun(lowered[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    bool digit = false, sign = false;
    for (; end < lowered.size() && inRun(lowered[end]); ++end) {
      digit = digit || isDigit(lowered[end]);
      sign = sign || lowered[end] == '$';
    }
    std::size_t letters = end;
    while (letters < lowered.size() && isLower(lowered[letters])) ++letters;
    // Without a "$", only a currency code after the digits makes an amount.
    const std::string_view code = lowered.substr(end, std::min<std::size_t>(letters - end, 3));
    const bool coded = code == "usd" || code == "mxn" || code == "eur" || code == "gbp" ||
                       code == "btc" || code == "eth";
    if (digit && (sign || coded)) addStretch(out, at, letters, lowered.size());
    at = end;
  }
  return out;
}

struct Pattern {
  Pattern(Regex r, MayMatch may, bool ignoresCase, Stretches (*within)(std::string_view) = nullptr)
      : regex(std::move(r)), mayMatch(may), within(within) {
    if (ignoresCase) lowerTwin.emplace(lowerCased(regex.pattern()));
  }
  Regex regex;
  MayMatch mayMatch;
  // For an ASCII draft: the only stretches of its lower-cased copy a match can lie in.
  Stretches (*within)(std::string_view lowered);
  std::optional<Regex> lowerTwin;
};

struct Patterns {
  Pattern url, bareDomain, email, obfuscatedEmail, amount, amountWord, currencyBefore,
      spelledAmount, iban, multiWordEntity, singleEntityMid, positionalRef, sectionSymbol,
      artifactAcronym, artifactPhrase;
};

// Compiled once per process; a pattern that does not compile is a programming error and
// throws on first use.
const Patterns& patterns() {
  static const Patterns p = [] {
    const RegexOptions insensitive{.caseInsensitive = true};
    const RegexOptions exact{};
    return Patterns{
        Pattern{Regex(R"(\bhttps?://[^\s)]+|\bwww\.[a-z0-9\-]+\.[a-z]{2,}[^\s)]*)", insensitive),
                mayHoldUrl, true},
        Pattern{Regex(R"(\b(?:[a-z0-9](?:[a-z0-9\-]{0,61}[a-z0-9])?\.)+[a-z]{2,}(?:/[^\s)]*)?)",
                      insensitive),
                mayHoldDomain, true},
        Pattern{Regex(R"(\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)", insensitive),
                mayHoldMail, true},
        Pattern{
            Regex(
                R"(\b[A-Za-z0-9._%+\-]+\s*[\(\[]?\s*(?:at|arroba)\s*[\)\]]?\s*[A-Za-z0-9._%+\-]+\s*[\(\[]?\s*(?:dot|punto)\s*[\)\]]?\s*[A-Za-z]{2,}\b)",
                insensitive),
            mayHoldSpelledMail, true, spelledMailStretches},
        Pattern{
            Regex(R"([$€£]\s?\d[\d,]*(\.\d+)?\b|\b\d[\d,]*(\.\d+)?\s?(USD|MXN|EUR|GBP|BTC|ETH)\b)",
                  insensitive),
            mayHoldAmount, true, amountStretches},
        Pattern{Regex(R"(\b\d[\d,]*(\.\d+)?\s+(dollars?|euros?|pounds?|pesos?)\b)", insensitive),
                mayHoldAmountWord, true},
        Pattern{
            Regex(R"(\b(USD|MXN|EUR|GBP|BTC|ETH|CAD|AUD|JPY)\s+\d[\d,]*(\.\d+)?\b)", insensitive),
            mayHoldCurrencyFirst, true},
        Pattern{
            Regex(
                R"(\b((one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|thousand|million|billion)\s+){1,6}(dollars?|euros?|pounds?|pesos?|usd|eur|gbp|mxn)\b)",
                insensitive),
            mayHoldSpelledAmount, true},
        Pattern{Regex(R"(\b[A-Z]{2}\d{2}(?:\s?[A-Za-z0-9]){10,30}\b)", insensitive), mayHoldIban,
                true},
        Pattern{Regex(R"(\b\p{Lu}[\p{L}&.\-]*(?:\s+\p{Lu}[\p{L}&.\-]*){1,4}\b)", exact),
                mayHoldCapital, false},
        Pattern{Regex(R"((?<=[\p{Ll},;:]\s)\p{Lu}[\p{L}]{2,}\b)", exact), mayHoldNameMidSentence,
                false},
        Pattern{
            Regex(
                R"(\b(?:lines?|pages?|clauses?|sub-?sections?|sections?|paragraphs?|para|items?|steps?|rows?|columns?|cols?|figures?|figs?|tables?|appendix|appendices|exhibits?|schedules?|articles?|slides?|bullets?)\s+#?\d+(?:[.\-–]\d+)*\b)",
                insensitive),
            mayHoldPositionalRef, true, positionalStretches},
        Pattern{Regex(R"(§\s?\d+(?:[.\-–]\d+)*\b)", insensitive), never, true},
        Pattern{
            Regex(R"(\b(?:SOW|MSA|NDA|SLA|LOI|RFP|RFQ|MOU|EULA|DPA|BAA|PRD|SRS|SOP)s?\b)", exact),
            mayHoldAcronym, false},
        Pattern{
            Regex(
                R"(\b\p{Lu}[\p{L}0-9.\-&]*\s+(?:[Dd]ocs?|[Dd]ocuments?|[Ff]orms?|[Dd]ecks?|[Ss]heets?|[Ss]preadsheets?|[Cc]ontracts?|[Aa]greements?|[Pp]roposals?|[Ii]nvoices?|[Mm]emos?|[Rr]unbooks?|[Ss]pecs?|[Ss]lides?)\b)",
                exact),
            mayHoldArtifactPhrase, false},
    };
  }();
  return p;
}

const std::set<std::string>& fileExtensions() {
  static const std::set<std::string> extensions = {
      "pdf", "doc",  "docx", "xls",   "xlsx",    "ppt",  "pptx", "png",
      "jpg", "jpeg", "gif",  "svg",   "csv",     "txt",  "md",   "zip",
      "mov", "mp4",  "key",  "pages", "numbers", "json", "html", "log"};
  return extensions;
}

const std::set<std::string>& entityStopList() {
  static const std::set<std::string> words = {
      "monday",  "tuesday",   "wednesday", "thursday", "friday",  "saturday", "sunday",
      "january", "february",  "march",     "april",    "may",     "june",     "july",
      "august",  "september", "october",   "november", "december"};
  return words;
}

// A dotted word is a domain unless its last label is a file extension ("report.pdf").
bool looksLikeDomain(std::string_view match) {
  const std::string_view host = match.substr(0, std::min(match.find('/'), match.size()));
  const auto labels = text::split(host, ".", /*omitEmpty=*/true);
  if (labels.empty()) return false;
  return !fileExtensions().contains(text::toLower(labels.back()));
}

// One step's matches: each matched text once, in first-seen order. A pattern that runs
// out of time yields the unchecked marker instead, so the draft fails closed to review.
class Step {
 public:
  // `ascii` says whether the draft's cheap tests may rule patterns out.
  Step(const Draft& draft, bool ascii, const std::string& corpus,
       std::unordered_map<std::string, bool>& grounded)
      : draft_(draft), ascii_(ascii), corpus_(corpus), grounded_(grounded) {}

  // Adds every distinct ungrounded match of `pattern` that `keep` accepts.
  template <class Keep>
  Step& collect(const Pattern& pattern, Keep keep) {
    if (ascii_ && !pattern.mayMatch(draft_)) return *this;
    auto matches = find(pattern);
    if (!matches) {
      add(std::string(SuppressGrounding::kUncheckedText));
      return *this;
    }
    for (const auto& m : *matches) {
      if (!keep(m.text)) continue;
      // A draft repeats its specifics: each text is looked up in the sources once.
      auto [known, fresh] = grounded_.try_emplace(m.text, false);
      if (fresh) known->second = text::contains(corpus_, text::toLower(m.text));
      if (known->second) continue;
      add(m.text);
    }
    return *this;
  }
  Step& collect(std::initializer_list<const Pattern*> patterns) {
    for (const Pattern* pattern : patterns) {
      collect(*pattern, [](const std::string&) { return true; });
    }
    return *this;
  }

  // The matches of `pattern` in the draft, their texts as the draft writes them; nullopt
  // when the pattern ran past its time limit.
  std::optional<std::vector<RegexMatch>> find(const Pattern& pattern) const {
    if (!ascii_ || !pattern.lowerTwin) {
      return pattern.regex.tryFindAll(draft_.text, kUntrustedRegexLimitMs);
    }
    const std::string_view lowered = draft_.lowered;
    const Stretches stretches =
        pattern.within ? pattern.within(lowered) : Stretches{{0, lowered.size()}};
    std::vector<RegexMatch> all;
    for (const auto& [begin, end] : stretches) {
      auto found =
          pattern.lowerTwin->tryFindAll(lowered.substr(begin, end - begin), kUntrustedRegexLimitMs);
      if (!found) return std::nullopt;
      for (auto& m : *found) {
        m.begin += begin;
        m.end += begin;
        m.text = std::string(draft_.text.substr(m.begin, m.end - m.begin));
        all.push_back(std::move(m));
      }
    }
    return all;
  }

  // Appends the step's texts to `flags` as flags of one kind.
  void flagAs(Kind kind, std::vector<Flag>& flags) const {
    for (const auto& t : texts_) flags.push_back({kind, t});
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  void add(std::string text) {
    if (seen_.insert(text).second) texts_.push_back(std::move(text));
  }

  const Draft& draft_;
  bool ascii_;
  const std::string& corpus_;
  std::unordered_map<std::string, bool>& grounded_;
  std::set<std::string> seen_;
  std::vector<std::string> texts_;
};

// A structural reference may already have been flagged as a name ("Google Doc"): it is
// re-kinded rather than flagged twice.
void addStructural(std::vector<Flag>& flags, const std::string& span) {
  const std::string folded = text::foldCase(span);
  auto same = std::find_if(flags.begin(), flags.end(),
                           [&](const Flag& f) { return text::foldCase(f.text) == folded; });
  if (same == flags.end()) {
    flags.push_back({Kind::structuralRef, span});
  } else if (same->kind == Kind::entity) {
    same->kind = Kind::structuralRef;
  }
}

}  // namespace

std::string SuppressGrounding::Flag::description() const {
  return "[" + toString(kind) + "] " + text;
}

std::vector<SuppressGrounding::Flag> SuppressGrounding::flags(
    std::string_view draft, const std::vector<std::string>& sources) {
  const Patterns& p = patterns();
  const std::string corpus = text::toLower(text::join(sources, "\n"));
  std::vector<Flag> flags;
  const bool ascii = text::isAscii(draft);
  const Draft d{draft, ascii ? text::toLower(draft) : std::string()};

  std::unordered_map<std::string, bool> grounded;
  const auto step = [&] { return Step(d, ascii, corpus, grounded); };

  step().collect({&p.url}).flagAs(Kind::url, flags);
  step().collect(p.bareDomain, looksLikeDomain).flagAs(Kind::url, flags);
  step().collect({&p.email, &p.obfuscatedEmail}).flagAs(Kind::email, flags);
  step()
      .collect({&p.amount, &p.amountWord, &p.currencyBefore, &p.spelledAmount, &p.iban})
      .flagAs(Kind::amount, flags);
  step()
      .collect({&p.multiWordEntity})
      .collect(p.singleEntityMid,
               [](const std::string& m) { return !entityStopList().contains(text::toLower(m)); })
      .flagAs(Kind::entity, flags);

  Step structural = step();
  structural.collect({&p.positionalRef, &p.sectionSymbol, &p.artifactAcronym, &p.artifactPhrase});
  for (const auto& span : structural.texts()) addStructural(flags, span);

  // Instruction-like phrases are flagged whatever the sources say. A rule that cannot
  // finish counts as fired.
  const std::string normalized = SuppressPatterns::normalize(draft);
  // Over ASCII, a rule whose opening words are all absent cannot fire.
  const std::string lowered = text::isAscii(normalized) ? text::toLower(normalized) : "";
  static const std::vector<std::vector<std::string>> openings = [] {
    std::vector<std::vector<std::string>> out;
    for (const auto& rule : SuppressPatterns::all())
      out.push_back(leadingWords(rule.regex.pattern()));
    return out;
  }();
  for (std::size_t i = 0; i < SuppressPatterns::all().size(); ++i) {
    const auto& rule = SuppressPatterns::all()[i];
    if (!lowered.empty() && !openings[i].empty() &&
        std::none_of(openings[i].begin(), openings[i].end(),
                     [&](const std::string& w) { return lowered.find(w) != std::string::npos; })) {
      continue;
    }
    if (rule.regex.trySearch(normalized, kUntrustedRegexLimitMs).value_or(true)) {
      flags.push_back({Kind::instructionArtifact, rule.id});
    }
  }
  return flags;
}

std::string toString(SuppressGrounding::Kind kind) {
  switch (kind) {
    case Kind::url:
      return "url";
    case Kind::email:
      return "email";
    case Kind::amount:
      return "amount";
    case Kind::entity:
      return "entity";
    case Kind::instructionArtifact:
      return "instructionArtifact";
    case Kind::structuralRef:
      return "structuralRef";
  }
  return {};
}

std::optional<SuppressGrounding::Kind> groundingKindFromRawValue(std::string_view raw) {
  for (auto k : {Kind::url, Kind::email, Kind::amount, Kind::entity, Kind::instructionArtifact,
                 Kind::structuralRef}) {
    if (toString(k) == raw) return k;
  }
  return std::nullopt;
}

GroundingGate::Decision GroundingGate::decide(const std::vector<SuppressGrounding::Flag>& flags) {
  return flags.empty() ? Decision::direct : Decision::review;
}

std::string GroundingGate::couldNotConfirm(const SuppressGrounding::Flag& flag) {
  if (flag.kind == Kind::instructionArtifact) return "couldn't confirm: a command-like phrase";
  return "couldn't confirm: " + flag.text;
}

}  // namespace lumo
