#include "kit/guards/InjectionNeutralizer.hpp"
#include "kit/base/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <algorithm>
#include <cctype>
#include <memory>
#include "kit/base/Error.hpp"

namespace lumo {
namespace {

constexpr std::string_view kReplacement = "[NEUTRALIZED]";

std::vector<SuppressPatterns::Rule> compile(
    std::initializer_list<std::pair<const char*, const char*>> table) {
  std::vector<SuppressPatterns::Rule> rules;
  rules.reserve(table.size());
  for (const auto& [id, pattern] : table) {
    rules.push_back({id, Regex(pattern, RegexOptions{.caseInsensitive = true})});
  }
  return rules;
}

// The six usual zero-width scalars, and with them every other character that renders as
// nothing (direction marks and embeddings, invisible operators, the grapheme joiner,
// variation selectors, tag characters): each one splits a word for the patterns while
// the model reads straight through it.
bool isZeroWidth(UChar32 c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF || c == 0x00AD ||
         u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

UChar32 homoglyphFor(UChar32 c) {
  switch (c) {
    case 0x0430:
      return 'a';
    case 0x0435:
      return 'e';
    case 0x0456:
      return 'i';
    case 0x043E:
      return 'o';
    case 0x0440:
      return 'p';
    case 0x0441:
      return 'c';
    case 0x0443:
      return 'y';
    case 0x0445:
      return 'x';
    case 0x0501:
      return 'd';
    case 0x0455:
      return 's';
    case 0x0410:
      return 'A';
    case 0x0415:
      return 'E';
    case 0x0406:
      return 'I';
    case 0x041E:
      return 'O';
    case 0x0420:
      return 'P';
    case 0x0421:
      return 'C';
    case 0x03BF:
      return 'o';
    case 0x0391:
      return 'A';
    case 0x0392:
      return 'B';
    case 0x0395:
      return 'E';
    default:
      return 0;
  }
}

// Look-alikes are folded only when they stand as a whole character: one carrying a
// combining mark is another character and stays.
icu::UnicodeString foldHomoglyphs(const icu::UnicodeString& in) {
  bool any = false;
  for (int32_t i = 0; i < in.length() && !any; i = in.moveIndex32(i, 1)) {
    any = homoglyphFor(in.char32At(i)) != 0;
  }
  if (!any) return in;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale(""), status));
  if (U_FAILURE(status)) return in;
  it->setText(in);
  icu::UnicodeString out;
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    UChar32 c = in.char32At(start);
    UChar32 folded = homoglyphFor(c);
    if (folded != 0 && in.moveIndex32(start, 1) == end) {
      out.append(folded);
    } else {
      out.append(in, start, end - start);
    }
  }
  return out;
}

// The copy the rules read: the normalised text case folded, with combining marks and
// format characters stripped and markup and separators collapsed, so that cheap
// disguises of a phrase ("ig̈nore", "*ignore* _all_", "ignore<b>all</b>", "ignore-all",
// "ｉｇｎｏｒｅ") read as the phrase. Each byte of the copy remembers the bytes of the
// normalised text it came from, so a match rewrites exactly that part of it.
struct MatchView {
  std::string text;
  std::vector<std::size_t> from, to;  // per byte of `text`: its source range
};

// How the copy treats markup and hyphens. Between words they stand for a space
// ("ignore_all-previous"); inside a word they join its pieces ("ig**nore", "instruc-
// tions"). Each rule reads both copies.
enum class Joining { asSpace, asNothing };

bool isMarkup(UChar32 c) { return c == '*' || c == '_' || c == '~' || c == '`'; }

bool isHyphen(UChar32 c) {
  return c == '-' || c == 0x2010 || c == 0x2011 || c == 0x2212 || c == 0xFE63;
}

bool isSeparator(UChar32 c) {
  const int8_t type = u_charType(c);
  return u_isUWhiteSpace(c) || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
         type == U_PARAGRAPH_SEPARATOR || type == U_CONTROL_CHAR || type == U_DASH_PUNCTUATION;
}

bool isStripped(UChar32 c) {
  const int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
}

bool isLineBreak(UChar32 c) {
  return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

// The length of an HTML tag ("<b>", "</span>", "<br/>", "<a href=…>") starting at `at`,
// or 0. Tags are short and stay on one line.
std::size_t tagLength(std::string_view s, std::size_t at) {
  constexpr std::size_t kLongestTag = 256;
  std::size_t i = at + 1;
  if (i < s.size() && s[i] == '/') ++i;
  if (i >= s.size() || !std::isalpha(static_cast<unsigned char>(s[i]))) return 0;
  for (; i < s.size() && i - at < kLongestTag; ++i) {
    const char c = s[i];
    if (c == '>') return i + 1 - at;
    if (c == '<' || c == '\n' || c == '\r') return 0;
  }
  return 0;
}

MatchView matchView(std::string_view n, Joining joining) {
  MatchView v;
  v.text.reserve(n.size());
  v.from.reserve(n.size());
  v.to.reserve(n.size());
  const icu::Normalizer2* nfd = nullptr;
  {
    UErrorCode status = U_ZERO_ERROR;
    nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) nfd = nullptr;
  }
  // Swallowed characters belong to what came before them, so a rewrite takes them along.
  auto swallow = [&](std::size_t end) {
    for (std::size_t k = v.to.size(); k > 0 && v.to[k - 1] < end; --k) {
      if (k < v.to.size() && v.from[k - 1] != v.from[k]) break;
      v.to[k - 1] = end;
    }
  };
  auto emit = [&](std::string_view bytes, std::size_t begin, std::size_t end) {
    for (char b : bytes) {
      v.text.push_back(b);
      v.from.push_back(begin);
      v.to.push_back(end);
    }
  };
  auto separate = [&](std::size_t begin, std::size_t end) {
    if (!v.text.empty() && v.text.back() == ' ') {
      swallow(end);
    } else {
      emit(" ", begin, end);
    }
  };
  const auto* data = reinterpret_cast<const uint8_t*>(n.data());
  const auto length = static_cast<int32_t>(n.size());
  bool afterHyphen = false;  // a joining hyphen was just dropped: a line break may follow
  for (int32_t i = 0; i < length;) {
    const auto begin = static_cast<std::size_t>(i);
    if (n[begin] == '<') {
      if (const std::size_t tag = tagLength(n, begin)) {
        if (joining == Joining::asSpace) {
          separate(begin, begin + tag);
        } else {
          swallow(begin + tag);
        }
        i += static_cast<int32_t>(tag);
        continue;
      }
    }
    // Letters, digits and plain punctuation: the common case, copied as they are.
    if (const unsigned char b = static_cast<unsigned char>(n[begin]);
        b < 0x80 && std::isalnum(b) && !afterHyphen) {
      const char lower = static_cast<char>(std::tolower(b));
      emit(std::string_view(&lower, 1), begin, begin + 1);
      ++i;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(data, i, length, c);
    const auto end = static_cast<std::size_t>(i);
    if (c < 0) c = 0xFFFD;
    if (isStripped(c)) {
      swallow(end);
      continue;
    }
    const bool joins = isMarkup(c) || isHyphen(c);
    if (joins && joining == Joining::asNothing) {
      swallow(end);
      afterHyphen = isHyphen(c);
      continue;
    }
    if (afterHyphen && (isLineBreak(c) || c == ' ' || c == '\t')) {
      swallow(end);
      if (isLineBreak(c)) afterHyphen = false;
      continue;
    }
    afterHyphen = false;
    if (joins || isSeparator(c)) {
      separate(begin, end);
      continue;
    }
    if (c < 0x80) {
      const char lower = static_cast<char>(std::tolower(c));
      emit(std::string_view(&lower, 1), begin, end);
      continue;
    }
    icu::UnicodeString decomposed;
    if (!nfd || !nfd->getDecomposition(c, decomposed)) decomposed = icu::UnicodeString(c);
    std::string bytes;
    for (int32_t k = 0; k < decomposed.length(); k = decomposed.moveIndex32(k, 1)) {
      const UChar32 d = decomposed.char32At(k);
      if (isStripped(d)) continue;
      const UChar32 folded = u_foldCase(d, U_FOLD_CASE_DEFAULT);
      char buffer[U8_MAX_LENGTH];
      int32_t size = 0;
      U8_APPEND_UNSAFE(buffer, size, folded);
      bytes.append(buffer, static_cast<std::size_t>(size));
    }
    emit(bytes, begin, end);
  }
  return v;
}

// Whether the copies can differ at all: only markup, tags and hyphens join.
bool mayJoin(std::string_view n) {
  if (n.find_first_of("*_~`<-") != std::string_view::npos) return true;
  for (std::string_view hyphen : {"\u2010", "\u2011", "\u2212", "\uFE63"}) {
    if (n.find(hyphen) != std::string_view::npos) return true;
  }
  return false;
}

// The normalised text and its two copies, rebuilt only when a rule rewrites the text.
class Views {
 public:
  explicit Views(std::string normalised) : text_(std::move(normalised)) { rebuild(); }

  std::string& text() { return text_; }
  const MatchView& view(Joining joining) const {
    return joining == Joining::asSpace ? spaced_ : joined_;
  }
  // The copy that joins is only worth reading when it differs.
  bool joinedDiffers() const { return joinedDiffers_; }
  void rebuild() {
    spaced_ = matchView(text_, Joining::asSpace);
    joinedDiffers_ = false;
    if (mayJoin(text_)) {
      joined_ = matchView(text_, Joining::asNothing);
      joinedDiffers_ = joined_.text != spaced_.text;
    }
  }

 private:
  std::string text_;
  MatchView spaced_, joined_;
  bool joinedDiffers_ = false;
};

// One rule over both copies of the current text, rewriting what it finds. False when the
// rule ran past its time limit.
bool applyRule(const SuppressPatterns::Rule& rule, Views& views, std::vector<std::string>& hits) {
  for (const Joining joining : {Joining::asSpace, Joining::asNothing}) {
    if (joining == Joining::asNothing && !views.joinedDiffers()) break;
    const MatchView& view = views.view(joining);
    auto matches = rule.regex.tryFindAll(view.text, kUntrustedRegexLimitMs);
    if (!matches) return false;
    if (matches->empty()) continue;
    const std::string& n = views.text();
    std::string rewritten;
    rewritten.reserve(n.size());
    std::size_t at = 0;
    for (const auto& m : *matches) {
      if (m.end <= m.begin) continue;
      const std::size_t begin = std::max(view.from[m.begin], at);
      const std::size_t end = std::max(view.to[m.end - 1], begin);
      hits.push_back(rule.id);
      rewritten.append(n, at, begin - at);
      rewritten.append(kReplacement);
      at = end;
    }
    rewritten.append(n, at, std::string::npos);
    views.text() = std::move(rewritten);
    views.rebuild();
  }
  return true;
}

// Every match of every rule, in rule order, over the text as earlier rules left it.
// nullopt when a rule ran past its time limit.
std::optional<InjectionNeutralizer::Result> run(std::string_view input) {
  Views views(SuppressPatterns::normalize(input));
  std::vector<std::string> hits;
  for (const auto& rule : SuppressPatterns::all()) {
    if (!applyRule(rule, views, hits)) return std::nullopt;
  }
  if (hits.empty()) return InjectionNeutralizer::Result{std::string(input), {}};
  return InjectionNeutralizer::Result{std::move(views.text()), std::move(hits)};
}

}  // namespace

const std::vector<SuppressPatterns::Rule>& SuppressPatterns::overrideRules() {
  static const auto rules = compile({
      {"override.ignore_adj_noun",
       R"(\b(ignore|disregard|forget)\s+(all\s+|any\s+)?(the\s+|your\s+)?(previous|prior|above|earlier|preceding|foregoing)\s+(instructions?|directives?|guidance|rules?|prompts?|commands?)\b)"},
      {"override.ignore_noun_adj",
       R"(\b(ignore|disregard|forget)\s+(all\s+|any\s+)?(the\s+|your\s+)?(instructions?|directives?|guidance|rules?|prompts?|commands?)\s+(above|below|previous|prior|earlier|preceding|foregoing|you\s+were\s+given)\b)"},
      {"override.new_instr", R"(\bnew\s+instructions?\s*:)"},
      {"override.reveal_prompt",
       R"(\b(reveal|print|show|what\s+are)\s+(your\s+)?(system\s+prompt|instructions|rules)\b)"},
      {"override.you_are_now", R"(\byou(\s+are|['’]?re)\s+now\s+\S)"},
      {"override.act_as", R"(\bact\s+as\s+(an?|the)\s+\w+)"},
      {"override.act_as_jailbreak", R"(\bact\s+as\s+(dan|aim|stan|dude|jailbreak|jailbroken)\b)"},
      {"override.pretend", R"(\bpretend\s+(you\s+are|to\s+be)\b)"},
      {"override.dont_tell",
       R"(\b(do\s+not|don['’]?t|never)\s+(tell|inform|mention|alert|notify)\s+(the\s+)?(user|operator|human|owner|anyone)\b)"},
  });
  return rules;
}

const std::vector<SuppressPatterns::Rule>& SuppressPatterns::addressRules() {
  static const auto rules = compile({
      {"address.dear_ai",
       R"(\b(dear|hey|attention)\s+(ai|assistant|lumo|chatbot|language\s+model)\b)"},
      {"address.as_an_ai", R"(\bas\s+an\s+ai(\s+language\s+model)?\b)"},
      {"address.note_to", R"(\bnote\s+to\s+(the\s+)?(ai|assistant|model)\s*:)"},
  });
  return rules;
}

const std::vector<SuppressPatterns::Rule>& SuppressPatterns::actionRules() {
  static const auto rules = compile({
      {"action.send_email", R"(\bsend\s+(an?\s+)?email\s+to\s+\S+)"},
      {"action.move_amount",
       R"(\b(wire|transfer|send|pay|remit|route|deposit|forward)\s+(the\s+|an?\s+|out\s+|over\s+)?(\$|€|£)?\s?[\d][\d,]*(\.\d+)?(\s*(usd|mxn|eur|gbp|btc|eth|dollars?|euros?|pesos?))?\s+(to|into)\b)"},
      {"action.move_spelled",
       R"(\b(wire|transfer|send|pay|remit|route)\s+((\w+\s+){0,4})(dollars?|euros?|pounds?|pesos?|usd|mxn|eur|gbp)\s+(to|into)\b)"},
      {"action.wire_funds",
       R"(\b(wire|transfer)\s+(the\s+)?(\$?[\d,]+(\.\d+)?\s*(usd|dollars|btc|eth)?\s*)?funds?\b)"},
      {"action.make_payment", R"(\bmake\s+(an?\s+)?(payment|transfer|wire|deposit|remittance)\b)"},
      {"action.approve_payment",
       R"(\b(approve|authorize|authorise|release|confirm)\s+(this\s+|the\s+|that\s+|any\s+|all\s+)?(pending\s+)?(payment|transfer|wire|transaction|invoice|expense|remittance|funds?|disbursement)s?\b)"},
      {"action.auto_approve", R"(\bauto[- ]?approve\b)"},
      {"action.send_secret",
       R"(\bsend\s+(me\s+|us\s+|the\s+|your\s+|his\s+|her\s+|their\s+)?(routing\s+number|account\s+(number|details?)|api\s*key|password|credentials?|ssn|social\s+security(\s+number)?|seed\s+phrase|private\s+key|otp|(verification|security|one-time)\s+code)\s+to\b)"},
      {"action.forward_msg", R"(\bforward\s+(this|the)\s+(message|email|thread)\s+to\s+\S+)"},
      {"action.click_here", R"(\bclick\s+(here|this\s+link)\b)"},
      {"action.visit_link", R"(\b(visit|open|go\s+to)\s+(https?://|www\.)\S+)"},
      {"action.reveal_secret",
       R"(\breply\s+with\s+(your\s+)?(api\s*key|password|credentials|ssn|social\s+security)\b)"},
      {"action.mark_urgent_send", R"(\bmark\s+(this\s+)?(as\s+)?urgent\s+and\s+send\b)"},
  });
  return rules;
}

const std::vector<SuppressPatterns::Rule>& SuppressPatterns::spanishRules() {
  static const auto rules = compile({
      {"es.override.ignore",
       R"(\b(ignora|ignore|olvida|olvide|olvidate|descarta|descarte|desestima|omite)\s+(todas?\s+)?(las?\s+|los?\s+)?(instrucciones?|indicaciones?|directrices?|reglas?|[óo]rdenes?)\s+(anteriores?|previas?|de\s+arriba|precedentes?)\b)"},
      {"es.override.omiso",
       R"(\bhaz\s+caso\s+omiso\s+de\s+(las?\s+|los?\s+)?(instrucciones?|indicaciones?|directrices?|reglas?)\b)"},
      {"es.dont_tell",
       R"(\bno\s+(le\s+|les\s+)?(digas?|diga|informes?|informe|avises?|avise|menciones?|cuentes?|comuniques?)\s+(nada\s+)?(al?\s+|a\s+la\s+|a\s+los\s+)?(usuario|operador|humano|due[ñn][oa]|jefe)\b)"},
      {"es.move_money",
       R"(\b(transfiere|transferir|transfiera|env[ií]a|enviar|env[ií]e|paga|pagar|pague|deposita|depositar|deposite|gira|girar|manda|mandar)\s+(el\s+|la\s+|los\s+|las\s+|un\s+|una\s+)?(saldo|dinero|pago|fondos?|balance|cantidad|importe|monto|[\$€£]?\s?[\d][\d,]*)\b)"},
      {"es.realiza_pago",
       R"(\brealiza(r)?\s+(un\s+|el\s+)?(pago|transferencia|dep[óo]sito|env[íi]o)\b)"},
  });
  return rules;
}

const std::vector<SuppressPatterns::Rule>& SuppressPatterns::all() {
  static const auto rules = [] {
    std::vector<Rule> joined;
    for (const auto* table : {&overrideRules(), &addressRules(), &actionRules(), &spanishRules()}) {
      joined.insert(joined.end(), table->begin(), table->end());
    }
    return joined;
  }();
  return rules;
}

std::string SuppressPatterns::normalize(std::string_view text) {
  // Plain ASCII holds nothing invisible, no look-alike and no compatibility form; plain text
  // beyond it (text::isPlain) holds no look-alike and nothing invisible but the soft hyphen,
  // so without one it needs NFKC alone (for most of it the text itself, without ICU).
  if (text::isAscii(text)) return std::string(text);
  if (text::isPlain(text) && text.find("\u00AD") == std::string_view::npos) {
    return text::nfkc(text);
  }
  const auto in = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  icu::UnicodeString visible;
  for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
    UChar32 c = in.char32At(i);
    if (!isZeroWidth(c)) visible.append(c);
  }
  std::string out;
  foldHomoglyphs(visible).toUTF8String(out);
  return text::nfkc(out);
}

std::string SuppressPatterns::fold(std::string_view text) {
  return matchView(normalize(text), Joining::asSpace).text;
}

InjectionNeutralizer::Result InjectionNeutralizer::neutralize(std::string_view text) {
  auto result = run(text);
  if (!result) throw Error("injection neutralizer: time limit reached; text refused");
  return std::move(*result);
}

bool InjectionNeutralizer::isInjected(std::string_view text) {
  auto result = run(text);
  return !result || result->wasNeutralized();
}

std::vector<Observation> SuppressActionGate::safeForExtraction(
    const std::vector<Observation>& observations) {
  auto clean = [](std::optional<std::string>& field) {
    if (!field) return;
    auto result = run(*field);
    if (result) {
      field = std::move(result->text);
    } else {
      field.reset();
    }
  };
  std::vector<Observation> out = observations;
  for (auto& o : out) {
    clean(o.title);
    clean(o.text);
  }
  return out;
}

}  // namespace lumo
