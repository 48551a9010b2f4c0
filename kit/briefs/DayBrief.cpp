/*
 * Turns a list of journal runs into a text brief with one block per company. The rollup groups
 * runs by space, reduces their window titles to short labels and attention signals, asks the
 * callbacks what is owed, and hands the lines to the sorting step; formatting then prints them in
 * the order given. Title checks work on lowercased copies against fixed word lists, with two
 * regexes for unread counts. Those compiled regexes are the only thing kept between calls.
 */
#include "kit/briefs/DayBrief.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string_view>
#include <unordered_map>
#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/perception/DayRenderer.hpp"

namespace lumo {
namespace {

// List order decides, not position in the title: surfaceLabel stops at the first entry it finds
// anywhere in the title.
constexpr std::array<std::string_view, 7> kBrowserSuffixes = {
    " - Google Chrome",   " \u2014 Google Chrome", " - Safari", " \u2014 Safari",
    " - Mozilla Firefox", " - Microsoft Edge",     " - Arc"};
// The blanks are part of each separator, so a hyphen inside a word such as "follow-up" does not
// cut the label.
constexpr std::array<std::string_view, 5> kSeparators = {" | ", " \u00B7 ", " \u2014 ", " \u2013 ",
                                                         " - "};
constexpr std::array<std::string_view, 5> kMailboxWords = {"correo de", " - gmail", "recibidos",
                                                           "inbox", "bandeja"};
// A subject that starts like this names the mailbox itself, not a message: "Inbox (12) - Gmail"
// shortens to "Inbox (12)" and is passed over.
constexpr std::array<std::string_view, 4> kListingStarts = {"recibidos", "all inbox", "bandeja",
                                                            "inbox"};
// Matched as substrings of a lowercased subject, so entries must be lower case. Stems cover
// several endings ("vencid" finds "vencido" and "vencida"), and the blank in "sign " keeps
// "signed" from matching.
constexpr std::array<std::string_view, 22> kActionWords = {
    "[action",      "action needed", "action required", "re:",       "fwd:",    "reminder",
    "recordatorio", "overdue",       "vencid",          "payment",   "invoice", "factura",
    "pago",         "urgent",        "urgente",         "pendiente", "approve", "aprob",
    "sign ",        "firma",         "contrato",        "contract"};
constexpr std::array<std::string_view, 5> kNewItemWords = {"nuevo elemento", "elemento nuevo",
                                                           "nuevos elementos", "-leads", "leads ("};

template <std::size_t N>
bool containsAny(std::string_view s, const std::array<std::string_view, N>& needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view n) { return s.find(n) != std::string_view::npos; });
}

// Compiled once and shared by every call; a pattern that does not compile matches nothing.
std::optional<Regex> compiled(std::string_view pattern) {
  try {
    return Regex(pattern);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The pointer refers to a function-local static, so it stays valid for later calls. Null means the
// pattern did not compile, which firstCapture treats as no match.
const Regex* mailboxCount() {
  static const auto regex = compiled(R"((?:recibidos|inbox|bandeja)\s*\((\d+)\))");
  return regex ? &*regex : nullptr;
}

const Regex* unreadCount() {
  static const auto regex = compiled(R"((\d+)\s+unread)");
  return regex ? &*regex : nullptr;
}

// The first capture of the first match, within the time limit for titles from the screen;
// an overrun is no match.
std::optional<std::string> firstCapture(const Regex* regex, std::string_view title) {
  if (!regex) return std::nullopt;
  const auto matches = regex->tryFindAll(title, kUntrustedRegexLimitMs);
  if (!matches || matches->empty() || matches->front().groups.empty()) return std::nullopt;
  return matches->front().groups.front();
}

// ASCII decimal digits within 64 bits; anything else (other digit systems included) is no
// number.
std::optional<std::int64_t> asciiCount(std::string_view digits) {
  // The pattern's digits may belong to another script or be too many for 64 bits; both give no
  // number here. from_chars would accept a leading minus and stop quietly at a stray character,
  // hence the checks on the front and on the end pointer. "007" gives 7.
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '-')
    return std::nullopt;
  return value;
}

// The first title that yields a number wins, so title order outranks the choice of pattern. A
// count that asciiCount refuses does not end the search: the second pattern and then the later
// titles are still tried.
std::optional<std::string> unreadSignal(const std::vector<std::string>& lowered) {
  for (const auto& title : lowered) {
    // The substring tests spare the regex engine on the many titles that cannot match.
    if (containsAny(title, std::array<std::string_view, 3>{"recibidos", "inbox", "bandeja"}))
      if (const auto digits = firstCapture(mailboxCount(), title))
        if (const auto n = asciiCount(*digits)) return std::to_string(*n) + " unread";
    if (title.find("unread") != std::string::npos)
      if (const auto digits = firstCapture(unreadCount(), title))
        if (const auto n = asciiCount(*digits)) return std::to_string(*n) + " unread";
  }
  return std::nullopt;
}

// A line with zero touches is never routine, which keeps companies shown just for what they are
// owed or owe among the needs. Two silent days are enough to leave routine as well.
bool isRoutine(const DayBrief::CompanyLine& line) {
  return line.open.empty() && line.waiting.empty() && line.signals.empty() && line.daysSilent < 2 &&
         line.touches != 0;
}

}  // namespace

std::string DayBrief::surfaceLabel(const std::string& title) {
  std::string_view rest = title;
  for (const auto suffix : kBrowserSuffixes) {
    if (const auto at = rest.find(suffix); at != std::string_view::npos) {
      rest = rest.substr(0, at);
      break;
    }
  }
  std::size_t cut = rest.size();
  // The earliest separator of any kind wins; find gives npos when there is none, which is larger
  // than any length, so min leaves the cut alone. "Q3 plan - Docs - Google Chrome" first loses the
  // browser suffix, then ends at "Q3 plan".
  for (const auto separator : kSeparators) cut = std::min(cut, rest.find(separator));
  return text::truncate(text::trimWhitespace(rest.substr(0, cut)), 48, "\u2026");
}

std::optional<std::string> DayBrief::actionEmailSubject(const std::vector<std::string>& titles) {
  for (const auto& title : titles) {
    // The mailbox test needs the full title, because words such as " - gmail" sit in the part
    // surfaceLabel cuts off. The later tests read the shortened subject alone, so the mailbox name
    // cannot count as a request for action.
    if (!containsAny(text::toLower(title), kMailboxWords)) continue;
    std::string subject = surfaceLabel(title);
    const std::string lowered = text::toLower(subject);
    if (std::any_of(kListingStarts.begin(), kListingStarts.end(),
                    [&](std::string_view s) { return text::startsWith(lowered, s); }))
      continue;
    if (containsAny(lowered, kActionWords)) return subject;
  }
  return std::nullopt;
}

// The order of the pushes is the priority: email, unread count, new items, tickets. When all four
// apply, the cut to three drops the ticket signal.
std::vector<std::string> DayBrief::attentionSignals(const std::vector<std::string>& titles) {
  std::vector<std::string> lowered;
  lowered.reserve(titles.size());
  for (const auto& t : titles) lowered.push_back(text::toLower(t));

  std::vector<std::string> signals;
  if (const auto subject = actionEmailSubject(titles)) signals.push_back("email: " + *subject);
  if (auto unread = unreadSignal(lowered)) signals.push_back(std::move(*unread));
  const auto any = [&](const auto& words) {
    return std::any_of(lowered.begin(), lowered.end(),
                       [&](const std::string& t) { return containsAny(t, words); });
  };
  if (any(kNewItemWords)) signals.emplace_back("new items waiting");
  if (any(std::array<std::string_view, 1>{"ticket"})) signals.emplace_back("open ticket queue");
  if (signals.size() > 3) signals.resize(3);
  return signals;
}

std::int64_t DayBrief::daysSince(const std::string& start, const std::string& reference) {
  if (reference.empty()) return 0;
  // Just the start is cut to its day; the reference must already be a bare day, so a full
  // timestamp there gives 0.
  const std::string startDay = text::prefix(start, 10);
  if (!isDayKey(startDay) || !isDayKey(reference)) return 0;
  return std::max(0, daysBetween(startDay, reference));
}

std::vector<DayBrief::CompanyLine> DayBrief::rollup(const std::vector<Observation>& observations,
                                                    const std::string& today,
                                                    const Lines& openCommitments,
                                                    const Lines& waitingOn) {
  // Keys are views and values are pointers into the caller's observations, so nothing is copied,
  // and neither may outlive this call.
  std::map<std::string_view, std::vector<const Observation*>> bySpace;
  for (const auto& o : observations)
    if (o.space) bySpace[*o.space].push_back(&o);

  // Windows repeat all day: each distinct title is labelled once per call.
  std::unordered_map<std::string_view, std::string> labelOf;
  // The returned reference stays valid while more labels are added, since unordered_map does not
  // move its elements. The views kept as keys in the per-space label table rely on that.
  const auto label = [&](const std::string& title) -> const std::string& {
    auto it = labelOf.find(title);
    if (it == labelOf.end()) it = labelOf.emplace(title, surfaceLabel(title)).first;
    return it->second;
  };

  std::vector<CompanyLine> lines;
  lines.reserve(bySpace.size());
  for (auto& [space, runs] : bySpace) {
    // Times are compared as text, which is time order as long as they share one format. The first
    // and last run taken below for the span and the silence depend on this sort.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Observation* a, const Observation* b) { return a->at < b->at; });
    struct Seen {
      std::int64_t count;
      std::string_view firstAt;
      std::size_t order;
    };
    std::unordered_map<std::string_view, Seen> labels;
    // A repeated title signals nothing its first showing did not, so signals read each
    // distinct title once, in the order first seen.
    std::vector<std::string> titles;
    std::unordered_map<std::string_view, bool> seenTitles;
    // Runs without a usable title are skipped for labels and signals but still count as touches,
    // which come from the number of runs.
    for (const Observation* o : runs) {
      if (!o->title) continue;
      if (seenTitles.emplace(*o->title, true).second) titles.push_back(*o->title);
      if (o->title->empty()) continue;
      const std::string& l = label(*o->title);
      if (l.empty()) continue;
      auto [it, fresh] = labels.try_emplace(l, Seen{0, o->at, labels.size()});
      ++it->second.count;
    }
    std::vector<std::pair<std::string_view, Seen>> ranked(labels.begin(), labels.end());
    // The hash map hands labels over in no fixed order, so the ranking has to settle every tie.
    // The insertion number differs for each label and makes the result repeatable.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      if (a.second.count != b.second.count) return a.second.count > b.second.count;
      if (a.second.firstAt != b.second.firstAt) return a.second.firstAt < b.second.firstAt;
      return a.second.order < b.second.order;
    });
    CompanyLine line;
    line.space = std::string(space);
    line.touches = static_cast<std::int64_t>(runs.size());
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
      line.surfaces.emplace_back(ranked[i].first);
    const std::string& first = runs.front()->at;
    const std::string& last = runs.back()->at;
    const std::string firstDay = text::prefix(first, 10), lastDay = text::prefix(last, 10);
    // Within one day the span shows clock times, as in 09:10 to 16:45; across days it shows the
    // two dates instead.
    line.when = firstDay == lastDay ? DayRenderer::hhmm(first) + "\u2013" + DayRenderer::hhmm(last)
                                    : firstDay + " \u2192 " + lastDay;
    // Calling an empty std::function throws, and waitingOn is empty by default, so both callbacks
    // are tested first.
    line.open = openCommitments ? openCommitments(line.space) : std::vector<std::string>{};
    line.waiting = waitingOn ? waitingOn(line.space) : std::vector<std::string>{};
    line.signals = attentionSignals(titles);
    line.daysSilent = daysSince(last, today);
    lines.push_back(std::move(line));
  }
  return prioritize(std::move(lines));
}

std::vector<DayBrief::CompanyLine> DayBrief::prioritize(std::vector<CompanyLine> lines) {
  // For example, a company with an open item and five silent days comes before one with just an
  // unread signal, and both precede a routine company with nine touches. The space id settles what
  // is left, so ties do not depend on input order unless ids repeat.
  std::stable_sort(lines.begin(), lines.end(), [](const CompanyLine& a, const CompanyLine& b) {
    const bool routineA = isRoutine(a), routineB = isRoutine(b);
    if (routineA != routineB) return !routineA;
    const bool owedA = a.open.size() + a.waiting.size() > 0;
    const bool owedB = b.open.size() + b.waiting.size() > 0;
    if (owedA != owedB) return owedA;
    if (a.daysSilent != b.daysSilent) return a.daysSilent > b.daysSilent;
    if (a.touches != b.touches) return a.touches > b.touches;
    return a.space < b.space;
  });
  return lines;
}

std::string DayBrief::format(const std::vector<CompanyLine>& lines, const std::string& day,
                             std::int64_t unfiled, const Names& displayName) {
  std::string out = "# Today \u00B7 " + day + "\n";
  // Returns before displayName is called and without the closing totals, so the unfiled count is
  // not shown in this case.
  if (lines.empty())
    return out +
           "\nNothing filed to a company yet. Track a recurring thread with `lumo track` and it "
           "lands here.";
  std::int64_t filed = 0;
  for (const auto& line : lines) {
    filed += line.touches;
    out += "\n" + displayName(line.space);
    // An untouched line prints neither its span nor its silence, so the 99 days set by
    // owedButUnseen never reach the text.
    if (line.touches < 1) {
      out += " \u2014 not touched recently";
    } else {
      out += " \u2014 " + std::to_string(line.touches) + " touch" +
             (line.touches == 1 ? "" : "es") + " \u00B7 " + line.when;
      if (line.daysSilent >= 2)
        out += "\n  \u2192 quiet " + std::to_string(line.daysSilent) + " days";
    }
    for (const auto& s : line.signals) out += "\n  \u2192 " + s;
    for (const auto& o : line.open) out += "\n  \u26A0 you owe: " + o;
    for (const auto& w : line.waiting) out += "\n  \u23F3 waiting on: " + w;
    if (!line.surfaces.empty()) out += "\n  " + text::join(line.surfaces, " \u00B7 ");
    out += "\n";
  }
  out += "\n\u2014 " + std::to_string(lines.size()) + " compan" +
         (lines.size() == 1 ? "y" : "ies") + " \u00B7 " + std::to_string(filed) + " filed \u00B7 " +
         std::to_string(unfiled) + " unfiled\n";
  return out;
}

std::string DayBrief::render(const std::vector<Observation>& observations, const std::string& day,
                             const std::string& today, const Names& displayName,
                             const Lines& openCommitments) {
  const auto unfiled = std::count_if(observations.begin(), observations.end(),
                                     [](const Observation& o) { return !o.space; });
  // No waitingOn is passed, so lines made here have no waiting entries. When any run is filed, the
  // filed and unfiled totals add up to the number of observations.
  return format(rollup(observations, today, openCommitments), day, unfiled, displayName);
}

DayBrief::CompanyLine DayBrief::owedButUnseen(const std::string& space,
                                              std::vector<std::string> owed,
                                              std::vector<std::string> waiting) {
  // Values are positional and must follow the field order of CompanyLine. The rollup creates no
  // such lines, so a caller that adds them has to run prioritize again to place them.
  return {space, 0, {}, "\u2014", std::move(owed), std::move(waiting), {}, 99};
}

}  // namespace lumo
