#include "kit/spaces/ContextProposer.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/spaces/SignalToken.hpp"
#include "kit/spaces/SpaceResolver.hpp"
#include "kit/spaces/TextOrder.hpp"

namespace lumo {
namespace {

// Browser suffixes, then the Linux browsers' own forms.
constexpr std::string_view kBrowserSuffixes[] = {
    " - Google Chrome", " \u2014 Google Chrome",   " - Safari",
    " \u2014 Safari",   " - Mozilla Firefox",      " - Microsoft Edge",
    " - Arc",           " \u2014 Mozilla Firefox", " - Chromium",
};

// One user-perceived character of a UTF-8 text: its byte range and first code point.
struct Grapheme {
  std::size_t begin = 0, end = 0;
  UChar32 first = 0;
};

bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
bool isNumber(UChar32 c) { return u_getNumericValue(c) != U_NO_NUMERIC_VALUE; }

std::vector<Grapheme> graphemes(const std::string& s) {
  std::vector<Grapheme> out;
  out.reserve(s.size());
  if (text::isAscii(s)) {
    // Only CR LF joins two ASCII characters, and neither is a letter or a number.
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back({i, i + 1, UChar32(s[i])});
    return out;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  const auto length = static_cast<int32_t>(s.size());
  if (text::isValidUtf8(s)) {
    // The shared walk loads ICU's break rules (~1 MB kept) only for text whose code points
    // join: a browser title's dash or an accented name does not.
    const auto bounds = text::characterBoundaries(s);
    for (std::size_t k = 1; k < bounds.size(); ++k) {
      auto i = static_cast<int32_t>(bounds[k - 1]);
      UChar32 c = 0;
      U8_NEXT(bytes, i, length, c);
      out.push_back({bounds[k - 1], bounds[k], c});
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  thread_local std::unique_ptr<icu::BreakIterator> iterator(
      icu::BreakIterator::createCharacterInstance(icu::Locale(""), status));
  UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
  if (U_FAILURE(status) || !iterator) {
    utext_close(ut);
    return out;
  }
  iterator->setText(ut, status);
  for (int32_t start = iterator->first(), end = iterator->next(); end != icu::BreakIterator::DONE;
       start = end, end = iterator->next()) {
    int32_t i = start;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out.push_back({std::size_t(start), std::size_t(end), c});
  }
  utext_close(ut);
  return out;
}

std::string slice(const std::string& s, const Grapheme* first, const Grapheme* last) {
  return s.substr(first->begin, last->end - first->begin);
}

// The second-level name of one dotted word, if it is a domain.
std::optional<std::string> secondLevel(const std::string& s, const Grapheme* begin,
                                       const Grapheme* end) {
  std::vector<std::pair<const Grapheme*, const Grapheme*>> labels;  // [first, last)
  const Grapheme* start = begin;
  for (const Grapheme* g = begin; g <= end; ++g) {
    if (g == end || g->first == '.') {
      if (g > start) labels.emplace_back(start, g);
      start = g + 1;
    }
  }
  if (labels.size() < 2) return std::nullopt;
  const auto [tldBegin, tldEnd] = labels.back();
  const auto [sldBegin, sldEnd] = labels[labels.size() - 2];
  const auto tldLength = tldEnd - tldBegin;
  if (tldLength < 2 || tldLength > 6) return std::nullopt;
  if (!std::all_of(tldBegin, tldEnd, [](const Grapheme& g) { return isLetter(g.first); }))
    return std::nullopt;
  if (sldEnd - sldBegin < 3) return std::nullopt;
  if (std::all_of(sldBegin, sldEnd, [](const Grapheme& g) { return isNumber(g.first); }))
    return std::nullopt;
  return slice(s, sldBegin, sldEnd - 1);
}

std::vector<std::string> domainsOfLowered(const std::string& lowered) {
  const auto gs = graphemes(lowered);
  std::vector<std::string> found;
  const Grapheme* wordStart = nullptr;
  const Grapheme* end = gs.data() + gs.size();
  for (const Grapheme* g = gs.data(); g <= end; ++g) {
    const bool inWord = g != end && (isLetter(g->first) || isNumber(g->first) || g->first == '.' ||
                                     g->first == '-');
    if (inWord && !wordStart) wordStart = g;
    if (!inWord && wordStart) {
      if (auto sld = secondLevel(lowered, wordStart, g)) found.push_back(std::move(*sld));
      wordStart = nullptr;
    }
  }
  sortInTextOrder(found);
  return found;
}

std::set<std::string> loweredAll(const std::set<std::string>& texts) {
  std::set<std::string> out;
  for (const auto& t : texts) out.insert(text::toLower(t));
  return out;
}

// What one token gathered. Views point into the observations and the title cache, which
// outlive it.
struct Acc {
  int count = 0;
  std::unordered_set<std::string_view> apps;
  std::unordered_set<std::string_view> titles;
  int sessions = 0;
  int lastSession = -1;
  std::vector<std::string_view> evidence;
};

// What a title gives, worked out once per distinct title and application: window titles
// repeat all day.
struct TitleInfo {
  bool sensitive = false;
  std::vector<std::string> tokens;  // distinct
};

// The observations' order by start time, stable.
std::vector<std::size_t> byStart(const std::vector<Observation>& observations) {
  std::vector<std::string> keys;
  keys.reserve(observations.size());
  for (const auto& o : observations) keys.push_back(text::nfc(o.at));
  std::vector<std::size_t> order(observations.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

}  // namespace

const std::set<std::string, std::less<>>& ContextProposer::stopWords() {
  static const std::set<std::string, std::less<>> words = {
      "slack",   "chrome",   "safari",    "finder",    "calendar", "lumo",    "iterm",
      "iterm2",  "textedit", "mail",      "terminal",  "notion",   "code",    "xcode",
      "music",   "youtube",  "google",    "app",       "apps",     "window",  "windows",
      "inbox",   "recents",  "untitled",  "tab",       "tabs",     "draft",   "drafts",
      "home",    "page",     "loading",   "search",    "canal",    "mensaje", "mensajes",
      "directo", "elemento", "elementos", "nuevo",     "nueva",    "nuevos",  "recibidos",
      "correo",  "audio",    "playing",   "high",      "memory",   "usage",   "video",
      "watch",   "login",    "sign",      "incognito", "the",      "and",     "for",
      "with",    "you",      "your",      "this",      "that",     "from",    "into",
      "https",   "http",     "www",       "com",       "org",      "net"};
  return words;
}

std::vector<std::string> ContextProposer::domainSLDs(std::string_view text) {
  return domainsOfLowered(text::toLower(text));
}

std::vector<std::string> ContextProposer::tokens(std::string_view title, std::string_view appName) {
  std::vector<std::string> result = domainSLDs(title);

  std::string_view cut = title;
  for (const auto suffix : kBrowserSuffixes) {
    if (const auto at = title.find(suffix); at != std::string_view::npos) {
      cut = title.substr(0, at);
      break;
    }
  }
  // The title separators (" — ", " - ", " | "…) hold no letter or number, so the runs of
  // letters and numbers of the whole cut title are those of its pieces.
  const std::string lowered = text::toLower(cut);
  const auto appWords = text::split(text::toLower(appName), " ", true);
  const auto& stop = stopWords();
  const auto gs = graphemes(lowered);
  const Grapheme* end = gs.data() + gs.size();
  const Grapheme* runStart = nullptr;
  bool hasNumber = false;
  for (const Grapheme* g = gs.data(); g <= end; ++g) {
    const bool letter = g != end && isLetter(g->first);
    const bool number = g != end && isNumber(g->first);
    if (letter || number) {
      if (!runStart) {
        runStart = g;
        hasNumber = false;
      }
      hasNumber = hasNumber || number;
      continue;
    }
    if (!runStart) continue;
    const auto length = g - runStart;
    if (length >= 4 && !hasNumber) {
      std::string word = slice(lowered, runStart, g - 1);
      if (!stop.count(word) && std::find(appWords.begin(), appWords.end(), word) == appWords.end())
        result.push_back(std::move(word));
    }
    runStart = nullptr;
  }
  return result;
}

std::vector<ContextProposal> ContextProposer::propose(const std::vector<Observation>& observations,
                                                      const std::vector<SpaceSignals>& existing,
                                                      const std::set<std::string>& rejected,
                                                      const PerceptionPolicy& policy, int minCount,
                                                      int minApps, int minVariants,
                                                      int minSessions) {
  std::set<std::string> known = loweredAll(rejected);
  for (const auto& s : existing) {
    for (const auto* list : {&s.titleSubstrings, &s.domains, &s.people}) {
      for (const auto& entry : *list) known.insert(text::toLower(entry));
    }
  }

  const auto order = byStart(observations);
  std::unordered_map<std::string, TitleInfo> titleCache;
  std::unordered_map<std::string_view, Acc> accs;
  int session = 0;
  const Observation* previous = nullptr;
  for (const std::size_t index : order) {
    const Observation& o = observations[index];
    if (previous) {
      const auto until = parseIso(previous->until), at = parseIso(o.at);
      if (until && at) {
        const auto gap = std::chrono::duration_cast<std::chrono::seconds>(*at - *until).count();
        if (gap / 60 > 19) ++session;
      }
    }
    previous = &o;

    if (policy.blockedBundleIDs.count(o.app)) continue;
    if (!o.title) continue;
    std::string cacheKey = *o.title;
    cacheKey.append(1, '\0').append(o.appName);
    auto [cached, fresh] = titleCache.try_emplace(std::move(cacheKey));
    TitleInfo& info = cached->second;
    if (fresh) {
      const std::string lowered = text::toLower(*o.title);
      info.sensitive =
          std::any_of(policy.sensitiveTitleKeywords.begin(), policy.sensitiveTitleKeywords.end(),
                      [&](const std::string& k) { return lowered.find(k) != std::string::npos; });
      if (!info.sensitive) {
        info.tokens = tokens(*o.title, o.appName);
        std::sort(info.tokens.begin(), info.tokens.end());
        info.tokens.erase(std::unique(info.tokens.begin(), info.tokens.end()), info.tokens.end());
        std::erase_if(info.tokens, [&](const std::string& t) { return known.count(t) > 0; });
      }
    }
    if (info.sensitive || o.space || o.title->empty()) continue;
    for (const auto& token : info.tokens) {
      Acc& acc = accs[token];
      ++acc.count;
      acc.apps.insert(o.appName);
      acc.titles.insert(*o.title);
      // Sessions only grow in this order, so a new number is a new session.
      if (acc.lastSession != session) {
        acc.lastSession = session;
        ++acc.sessions;
      }
      if (acc.evidence.size() <= 2 &&
          std::find(acc.evidence.begin(), acc.evidence.end(), *o.title) == acc.evidence.end())
        acc.evidence.emplace_back(*o.title);
    }
  }

  std::vector<ContextProposal> proposals;
  for (auto& [token, acc] : accs) {
    if (acc.count < minCount) continue;
    if (static_cast<int>(acc.apps.size()) < minApps &&
        static_cast<int>(acc.titles.size()) < minVariants)
      continue;
    if (acc.sessions < minSessions) continue;
    if (!SignalToken::valid(token)) continue;
    std::vector<std::string> apps(acc.apps.begin(), acc.apps.end());
    sortInTextOrder(apps);
    proposals.push_back({std::string(token), acc.count, acc.sessions, std::move(apps),
                         std::vector<std::string>(acc.evidence.begin(), acc.evidence.end())});
  }
  std::vector<std::pair<std::string, std::size_t>> keyed;
  for (std::size_t i = 0; i < proposals.size(); ++i)
    keyed.emplace_back(text::nfc(proposals[i].token), i);
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const auto& pa = proposals[a.second];
    const auto& pb = proposals[b.second];
    if (pa.sessions != pb.sessions) return pa.sessions > pb.sessions;
    if (pa.count != pb.count) return pa.count > pb.count;
    return a.first < b.first;
  });
  std::vector<ContextProposal> sorted;
  sorted.reserve(keyed.size());
  for (const auto& [_, i] : keyed) sorted.push_back(std::move(proposals[i]));
  return sorted;
}

std::vector<Observation> ContextProposer::attribute(const std::vector<Observation>& observations,
                                                    const std::vector<SpaceSignals>& signals) {
  if (signals.empty()) return observations;
  std::vector<Observation> out;
  out.reserve(observations.size());
  for (const std::size_t index : byStart(observations)) out.push_back(observations[index]);

  SwitchDecision prior = SwitchDecision::coldStart();
  for (auto& o : out) {
    SignalFrame frame{o.app, o.appName, o.title, std::nullopt, std::nullopt, o.text};
    auto decision = SpaceResolver::resolve(frame, signals, prior, PerceptionPolicy::defaultPolicy(),
                                           ResolverConfig::defaultConfig());
    std::optional<std::string> space;
    if (const auto* s = decision.as<SwitchDecision::SwitchTo>()) space = s->spaceID;
    if (const auto* s = decision.as<SwitchDecision::Stay>()) space = s->spaceID;
    if (!space) continue;
    o.space = std::move(space);
    prior = std::move(decision);
  }
  return out;
}

}  // namespace lumo
