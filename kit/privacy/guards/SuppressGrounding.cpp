#include "kit/privacy/guards/SuppressGrounding.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/privacy/guards/InjectionNeutralizer.hpp"

namespace lumo {
namespace {

using Kind = SuppressGrounding::Kind;
using Flag = SuppressGrounding::Flag;

struct Patterns {
  Regex url, bareDomain, email, obfuscatedEmail, amount, amountWord, currencyBefore, spelledAmount,
      iban, multiWordEntity, singleEntityMid, positionalRef, sectionSymbol, artifactAcronym,
      artifactPhrase;
};

// Compiled once per process; a pattern that does not compile is a programming error and
// throws on first use.
const Patterns& patterns() {
  static const Patterns p = [] {
    const RegexOptions insensitive{.caseInsensitive = true};
    const RegexOptions exact{};
    return Patterns{
        Regex(R"(\bhttps?://[^\s)]+|\bwww\.[a-z0-9\-]+\.[a-z]{2,}[^\s)]*)", insensitive),
        Regex(R"(\b(?:[a-z0-9](?:[a-z0-9\-]{0,61}[a-z0-9])?\.)+[a-z]{2,}(?:/[^\s)]*)?)",
              insensitive),
        Regex(R"(\b[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,}\b)", insensitive),
        Regex(
            R"(\b[A-Za-z0-9._%+\-]+\s*[\(\[]?\s*(?:at|arroba)\s*[\)\]]?\s*[A-Za-z0-9._%+\-]+\s*[\(\[]?\s*(?:dot|punto)\s*[\)\]]?\s*[A-Za-z]{2,}\b)",
            insensitive),
        Regex(R"([$€£]\s?\d[\d,]*(\.\d+)?\b|\b\d[\d,]*(\.\d+)?\s?(USD|MXN|EUR|GBP|BTC|ETH)\b)",
              insensitive),
        Regex(R"(\b\d[\d,]*(\.\d+)?\s+(dollars?|euros?|pounds?|pesos?)\b)", insensitive),
        Regex(R"(\b(USD|MXN|EUR|GBP|BTC|ETH|CAD|AUD|JPY)\s+\d[\d,]*(\.\d+)?\b)", insensitive),
        Regex(
            R"(\b((one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|thousand|million|billion)\s+){1,6}(dollars?|euros?|pounds?|pesos?|usd|eur|gbp|mxn)\b)",
            insensitive),
        Regex(R"(\b[A-Z]{2}\d{2}(?:\s?[A-Za-z0-9]){10,30}\b)", insensitive),
        Regex(R"(\b\p{Lu}[\p{L}&.\-]*(?:\s+\p{Lu}[\p{L}&.\-]*){1,4}\b)", exact),
        Regex(R"((?<=[\p{Ll},;:]\s)\p{Lu}[\p{L}]{2,}\b)", exact),
        Regex(
            R"(\b(?:lines?|pages?|clauses?|sub-?sections?|sections?|paragraphs?|para|items?|steps?|rows?|columns?|cols?|figures?|figs?|tables?|appendix|appendices|exhibits?|schedules?|articles?|slides?|bullets?)\s+#?\d+(?:[.\-–]\d+)*\b)",
            insensitive),
        Regex(R"(§\s?\d+(?:[.\-–]\d+)*\b)", insensitive),
        Regex(R"(\b(?:SOW|MSA|NDA|SLA|LOI|RFP|RFQ|MOU|EULA|DPA|BAA|PRD|SRS|SOP)s?\b)", exact),
        Regex(
            R"(\b\p{Lu}[\p{L}0-9.\-&]*\s+(?:[Dd]ocs?|[Dd]ocuments?|[Ff]orms?|[Dd]ecks?|[Ss]heets?|[Ss]preadsheets?|[Cc]ontracts?|[Aa]greements?|[Pp]roposals?|[Ii]nvoices?|[Mm]emos?|[Rr]unbooks?|[Ss]pecs?|[Ss]lides?)\b)",
            exact),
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
  Step(std::string_view draft, const std::string& corpus) : draft_(draft), corpus_(corpus) {}

  // Adds every distinct ungrounded match of `regex` that `keep` accepts.
  template <class Keep>
  Step& collect(const Regex& regex, Keep keep) {
    auto matches = regex.tryFindAll(draft_, kUntrustedRegexLimitMs);
    if (!matches) {
      add(std::string(SuppressGrounding::kUncheckedText));
      return *this;
    }
    for (const auto& m : *matches) {
      if (!keep(m.text)) continue;
      if (text::contains(corpus_, text::toLower(m.text))) continue;
      add(m.text);
    }
    return *this;
  }
  Step& collect(std::initializer_list<const Regex*> regexes) {
    for (const Regex* regex : regexes) collect(*regex, [](const std::string&) { return true; });
    return *this;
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

  std::string_view draft_;
  const std::string& corpus_;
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

  const auto step = [&] { return Step(draft, corpus); };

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
  for (const auto& rule : SuppressPatterns::all()) {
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
