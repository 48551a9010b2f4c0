/*
 * Turns the commitments of each space into ranked nudges: one for each owed record still worth
 * raising, one for an action email and one for a space gone quiet. Both scan and dueRefs get their
 * verdict on a date from dueRef, and dueNudge turns such a ref into text. dueCompare orders refs
 * as scan orders the finished due nudges, but without building their strings. Refs hold pointers
 * to the caller's spaces, display names and records, which must outlive them. The formatter cache
 * is kept per thread.
 */
#include "kit/obligations/ProactiveEngine.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "kit/base/Regex.hpp"
#include "kit/base/Text.hpp"
#include "kit/obligations/WaitingOn.hpp"

namespace lumo {

namespace {

constexpr std::string_view kIOwe = "i_owe";

// "EEEE" or "MMM d" of a day at midnight UTC, in the process's default locale. Formatters
// are costly to build: one per pattern and locale per thread (ICU formatters are not
// shared across threads).
std::string formatDay(TimePoint midnight, const char* pattern) {
  struct Cached {
    const char* pattern;
    std::string locale;
    std::unique_ptr<icu::SimpleDateFormat> format;
  };
  thread_local std::vector<Cached> cache;
  const icu::Locale& locale = icu::Locale::getDefault();
  // The pattern is compared by its text, not its address. The locale name is part of the key, so
  // after a change of the default locale a new formatter is built instead of reusing the old one.
  auto found = std::find_if(cache.begin(), cache.end(), [&](const Cached& c) {
    return std::strcmp(c.pattern, pattern) == 0 && c.locale == locale.getName();
  });
  if (found == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
    // Nothing is cached on failure, so the next call tries again; the caller gets an empty label.
    if (U_FAILURE(status)) return "";
    // The formatter takes ownership of the zone. UTC has to match the midnight passed in: in a
    // zone west of it the label would show the day before.
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    cache.push_back(Cached{pattern, std::string(locale.getName()), std::move(format)});
    // push_back may move the entries, so the iterator is taken anew.
    found = std::prev(cache.end());
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(midnight.time_since_epoch());
  icu::UnicodeString out;
  found->format->format(static_cast<UDate>(ms.count()), out);
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// Text made only of whitespace counts as blank too.
bool isBlank(const std::optional<std::string>& s) { return !s || text::trimWhitespace(*s).empty(); }

// Just adds an "s", so the word must form its plural that way: "1 thing", "0 things".
std::string plural(std::int64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// Adds up the sizes first so that the text is built in a single reservation.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (auto part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (auto part : parts) out += part;
  return out;
}

bool isOwed(const std::string& space, const StoredCommitment& commitment,
            const ProactiveEngine::Owes& owes) {
  // A test given by the caller replaces the direction check altogether; it is not combined with
  // it.
  return owes ? owes(space, commitment) : commitment.direction == kIOwe;
}

// A triaged record without a due date no longer nudges.
bool hasDueNudge(const StoredCommitment& commitment) {
  // Any text that is not blank counts as a due date here, so a triaged record due "next week"
  // still nudges.
  return !(commitment.triaged == true && isBlank(commitment.dueDate));
}

// The first words of a due nudge's headline, before the space's display name.
std::string_view headlineHead(Nudge::Status status) {
  switch (status) {
    case Nudge::Status::today:
      return "Due today — ";
    case Nudge::Status::overdue:
      return "Overdue — ";
    case Nudge::Status::soon:
      return "Due soon — ";
    default:
      return "Open — ";
  }
}

// The words of a due nudge's detail around its due date: none without one.
std::pair<std::string_view, std::string_view> detailAround(const ProactiveEngine::DueRef& ref) {
  // A record due today gets no date in its detail, because the headline already says so.
  if (!ref.dated || ref.status == Nudge::Status::today) return {};
  return {ref.status == Nudge::Status::overdue ? " (was due " : " (due ", ")"};
}

// A due nudge's headline and detail, as the pieces they are joined from.
struct DueText {
  // Views into the ref's strings and into literals; they hold only as long as the record and the
  // display name do.
  std::array<std::string_view, 6> parts;
  std::size_t size = 0;
};

DueText dueText(const ProactiveEngine::DueRef& ref) {
  const auto [open, close] = detailAround(ref);
  // An empty opening means no date is shown, so the due date is dereferenced only when there is
  // one. A full set reads "Overdue — ", "Acme", "send the quote", " (was due ", "2026-07-12", ")".
  if (open.empty())
    return {{headlineHead(ref.status), *ref.display, ref.commitment->description}, 3};
  return {{headlineHead(ref.status), *ref.display, ref.commitment->description, open,
           *ref.commitment->dueDate, close},
          6};
}

// Compares the joined pieces of `a` with those of `b` as plain text, from piece `from` of
// each on (the pieces before it equal).
int compareParts(const DueText& a, const DueText& b, std::size_t from) {
  // Each side moves through its pieces on its own, since the same character may fall in different
  // pieces of the two texts.
  std::size_t i = from, j = from;
  std::string_view x = a.parts[from], y = b.parts[from];
  for (;;) {
    while (x.empty() && ++i < a.size) x = a.parts[i];
    while (y.empty() && ++j < b.size) y = b.parts[j];
    // A view still empty after the skipping means that side has run out. Both out is equal;
    // otherwise the shorter text comes first.
    if (x.empty() || y.empty()) return x.empty() ? (y.empty() ? 0 : -1) : 1;
    // Only the overlap is compared. With "Acme" against "Acme Corp" four characters match, then
    // the description of the first is compared with " Corp".
    const std::size_t n = std::min(x.size(), y.size());
    if (const int c = x.substr(0, n).compare(y.substr(0, n)); c != 0) return c;
    x.remove_prefix(n);
    y.remove_prefix(n);
  }
}

// Compares a1 + a2 with b1 + b2 as plain text without building either.
int compareJoined(std::string_view a1, std::string_view a2, std::string_view b1,
                  std::string_view b2) {
  // Each call uses up at least one piece, so the recursion ends. For "ab" + "c" against "a" + "bc"
  // it compares "a", then "b", then "c", and returns 0 although the pieces are split differently.
  if (a1.empty()) {
    if (a2.empty()) return b1.empty() && b2.empty() ? 0 : -1;
    return compareJoined(a2, {}, b1, b2);
  }
  if (b1.empty()) return b2.empty() ? 1 : compareJoined(a1, a2, b2, {});
  const std::size_t n = std::min(a1.size(), b1.size());
  if (const int c = a1.substr(0, n).compare(b1.substr(0, n)); c != 0) return c;
  return compareJoined(a1.substr(n), a2, b1.substr(n), b2);
}

}  // namespace

std::string toString(Nudge::Kind kind) {
  switch (kind) {
    case Nudge::Kind::due:
      return "due";
    case Nudge::Kind::quiet:
      return "quiet";
    case Nudge::Kind::email:
      return "email";
    case Nudge::Kind::focus:
      break;
  }
  // Placed after the switch so that every path returns a value.
  return "focus";
}

std::string toString(Nudge::Status status) {
  switch (status) {
    case Nudge::Status::overdue:
      return "overdue";
    case Nudge::Status::today:
      return "today";
    case Nudge::Status::soon:
      return "soon";
    case Nudge::Status::open:
      return "open";
    case Nudge::Status::quiet:
      return "quiet";
    case Nudge::Status::email:
      break;
  }
  return "email";
}

std::optional<Nudge::Kind> parseNudgeKind(std::string_view text) {
  // Matching against toString keeps reading and writing in step. A new kind must be added to this
  // list as well, or its name will not parse.
  for (auto kind : {Nudge::Kind::due, Nudge::Kind::quiet, Nudge::Kind::email, Nudge::Kind::focus}) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

std::optional<Nudge::Status> parseNudgeStatus(std::string_view text) {
  for (auto status : {Nudge::Status::overdue, Nudge::Status::today, Nudge::Status::soon,
                      Nudge::Status::open, Nudge::Status::quiet, Nudge::Status::email}) {
    if (toString(status) == text) return status;
  }
  return std::nullopt;
}

AgingConfig AgingConfig::fromDefaults(const Defaults& defaults) {
  // The fallback of -1 lies outside the accepted range, so a missing setting takes the same way to
  // the default as one out of range. 0 and 365 are accepted, 366 is not.
  const std::int64_t days = defaults.integer(staleDaysKey, -1);
  return {.staleAfterDays =
              days >= 0 && days <= 365 ? static_cast<int>(days) : defaultStaleAfterDays};
}

bool AgingPolicy::isStale(const std::optional<std::string>& dueDate, const std::string& today,
                          int staleAfterDays) {
  // Free-form text such as "next week" has no day count and is not stale.
  if (!dueDate || !WaitingOn::isCalendarDate(*dueDate) || !WaitingOn::isCalendarDate(today)) {
    return false;
  }
  const auto days = ProactiveEngine::daysBetween(*dueDate, today);
  // With a limit of 7, 7 days overdue is not stale and 8 is. The test against zero keeps a date
  // that has not passed from ageing even under a negative limit.
  return days && *days > 0 && *days > staleAfterDays;
}

std::optional<TimePoint> ProactiveEngine::isoDay(std::string_view day) {
  // The digits are read below without further checks, so the shape has to be confirmed first.
  // "2026-07-16" is then read at offsets 0, 5 and 8.
  if (!isDayKey(day)) return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + (day[i] - '0');
    return n;
  };
  const std::chrono::year_month_day ymd{std::chrono::year{number(0, 4)},
                                        std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                        std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  return TimePoint{std::chrono::sys_days{ymd}};
}

std::optional<int> ProactiveEngine::daysBetween(std::string_view from, std::string_view to) {
  if (!isDayKey(from) || !isDayKey(to)) return std::nullopt;
  // The namespace must be written out: the bare name would find this member again. The result is
  // positive when the second day is the later one.
  return lumo::daysBetween(from, to);
}

std::string ProactiveEngine::relativeDay(const std::string& day, const std::string& today) {
  const auto days = daysBetween(today, day);
  // Text that is not a day key is returned as it came, so a free-form date can still be shown.
  if (!days) return day;
  if (*days <= -2) return std::to_string(-*days) + " days ago";
  if (*days == -1) return "yesterday";
  if (*days == 0) return "today";
  if (*days == 1) return "tomorrow";
  // Two to six days ahead give the weekday; at seven it would be today's weekday again, so the
  // date is used. From 2026-07-16, the 20th gives the name for Monday and the 23rd the month and
  // day. The day count exists, so isoDay has a value here.
  return formatDay(*isoDay(day), *days <= 6 ? "EEEE" : "MMM d");
}

std::string ProactiveEngine::dueLabel(const std::string& due, const std::string& today,
                                      bool overdue) {
  const auto days = daysBetween(today, due);
  if (!days) return due;
  // The flag picks the wording for a past day: three days back reads "3 days overdue" with it and
  // "3 days ago" without.
  if (!overdue || *days >= 0) return relativeDay(due, today);
  if (*days == -1) return "1 day overdue";
  return std::to_string(-*days) + " days overdue";
}

std::string ProactiveEngine::clip(const std::string& text, int max) {
  std::string cleaned = text;
  // A cheap search that spares most texts the expression below.
  if (text::contains(cleaned, "due ")) {
    // Built once, on first use. It removes a closing clause like the one dueNudge adds, " (was due
    // 2026-07-12)", and only at the end of the text.
    static const Regex dueClause(R"(\s*\((?:was )?due [^)]*\)\s*$)");
    // Captured text: on a runaway match the clause simply stays.
    if (auto stripped = dueClause.tryReplaceAll(cleaned, "", kUntrustedRegexLimitMs)) {
      cleaned = std::move(*stripped);
    }
  }
  cleaned = text::join(text::splitWords(cleaned), " ");
  // A negative maximum acts as 0, which leaves just the ellipsis of any text that is not empty.
  const std::size_t limit = static_cast<std::size_t>(std::max(max, 0));
  if (text::characterCount(cleaned) <= limit) return cleaned;
  // Cuts back to the last space so that no half word remains: "send the quote" at 10 is first
  // "send the q", then "send the…". A single long word has no space and is cut at the limit. The
  // ellipsis comes on top of the limit.
  std::string head = text::prefix(cleaned, limit);
  if (const auto space = head.rfind(' '); space != std::string::npos) {
    head.resize(space);
    while (!head.empty() && head.back() == ' ') head.pop_back();
  }
  return head + "…";
}

std::vector<Nudge> ProactiveEngine::scan(const CommitmentsBySpace& commitmentsBySpace,
                                         const DisplayName& displayName,
                                         const std::map<std::string, int>& daysSilent,
                                         const std::map<std::string, std::string>& emailActions,
                                         const std::string& today, int staleAfterDays,
                                         const Owes& owes) {
  std::vector<Nudge> nudges;
  std::size_t total = 0;
  // The 2 leaves room for a space's email nudge and its quiet nudge.
  for (const auto& entry : commitmentsBySpace) total += entry.second.size() + 2;
  nudges.reserve(total);
  for (const auto& [space, commitments] : commitmentsBySpace) {
    const std::string display = displayName(space);
    std::int64_t owed = 0;
    for (const auto& commitment : commitments) {
      if (!isOwed(space, commitment, owes)) continue;
      // Counted before the triage test, so an undated triaged record raises no due nudge but still
      // counts as owed in the quiet nudge.
      ++owed;
      if (!hasDueNudge(commitment)) continue;
      // The ref points at this round's display name and is used up at once; the nudge holds
      // copies.
      nudges.push_back(ProactiveEngine::dueNudge(
          ProactiveEngine::dueRef(space, display, commitment, today, staleAfterDays)));
    }
    // Needs no owed record, but the space must be among the commitments: an email action for any
    // other space gives no nudge.
    if (const auto email = emailActions.find(space); email != emailActions.end()) {
      nudges.push_back({.kind = Nudge::Kind::email,
                        .status = Nudge::Status::email,
                        .space = space,
                        .company = display,
                        .clause = email->second,
                        .description = email->second,
                        .urgency = 2,
                        .headline = "Action email — " + display,
                        .detail = email->second});
    }
    const auto silent = daysSilent.find(space);
    // Takes at least three silent days and something owed; a space missing from the map counts as
    // not silent.
    if (silent != daysSilent.end() && silent->second >= 3 && owed > 0) {
      const std::string clause = "you still owe " + plural(owed, "thing");
      // The description leaves out the two counts, so it stays the same from day to day while the
      // clause and the detail change.
      nudges.push_back(
          {.kind = Nudge::Kind::quiet,
           .status = Nudge::Status::quiet,
           .space = space,
           .company = display,
           .clause = clause,
           .description = "going-quiet:" + space,
           .urgency = 1,
           .headline = display + " going quiet",
           .detail = std::to_string(silent->second) + " days since you touched it — " + clause});
    }
  }

  // Positions are sorted, not the nudges: each move of a nudge is seven strings.
  std::vector<std::uint32_t> order(nudges.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so nudges with equal urgency and text keep the order they were built in.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Nudge& x = nudges[a];
    const Nudge& y = nudges[b];
    if (x.urgency != y.urgency) return x.urgency > y.urgency;
    return compareJoined(x.headline, x.detail, y.headline, y.detail) < 0;
  });
  // Applied in place, cycle by cycle: each nudge moves once, into the one list.
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    // order[i] tells where the nudge for slot i now lies. Slots already filled by an earlier cycle
    // hold their own index and are skipped.
    if (order[i] == i) continue;
    // Saves the first nudge of the cycle, whose slot is overwritten next. With the order 2, 0, 1,
    // slot 0 takes nudge 2, slot 2 takes nudge 1, and slot 1 gets the saved one.
    Nudge held = std::move(nudges[i]);
    std::uint32_t at = i;
    for (;;) {
      const std::uint32_t from = order[at];
      order[at] = at;
      if (from == i) {
        nudges[at] = std::move(held);
        break;
      }
      nudges[at] = std::move(nudges[from]);
      at = from;
    }
  }
  return nudges;
}

ProactiveEngine::DueRef ProactiveEngine::dueRef(const std::string& space,
                                                const std::string& display,
                                                const StoredCommitment& commitment,
                                                const std::string& today, int staleAfterDays) {
  // Keeps pointers to the arguments, not copies: the space, display name and record must stay in
  // place while the ref is used.
  DueRef ref{&space, &display, &commitment};
  // A blank due date is no due date: no "(was due )" row.
  if (isBlank(commitment.dueDate)) return ref;
  ref.dated = true;
  const std::string& due = *commitment.dueDate;
  // Day keys sort as text in date order, so no parsing is needed. Free-form text starting with a
  // letter sorts after the digits of today's date and ends up open.
  if (due == today) {
    ref.status = Nudge::Status::today;
    ref.urgency = 3;
  } else if (due < today) {
    ref.status = Nudge::Status::overdue;
    ref.urgency = 3;
    ref.aging = AgingPolicy::isStale(due, today, staleAfterDays);
  } else {
    // Soon means up to two days ahead: from 2026-07-16, the 18th is soon and the 19th is open.
    // Text without a day count is open too.
    const auto days = daysBetween(today, due);
    const bool soon = days && *days >= 0 && *days <= 2;
    ref.status = soon ? Nudge::Status::soon : Nudge::Status::open;
    ref.urgency = soon ? 2 : 1;
  }
  return ref;
}

std::vector<ProactiveEngine::DueRef> ProactiveEngine::dueRefs(
    const CommitmentsBySpace& commitmentsBySpace, const std::vector<std::string>& displays,
    const std::string& today, int staleAfterDays, const Owes& owes) {
  std::vector<DueRef> refs;
  std::size_t records = 0;
  for (const auto& entry : commitmentsBySpace) records += entry.second.size();
  refs.reserve(records);
  // A ref's verdict follows from its due text alone, and a day's records share a few
  // dates: each date is worked out once.
  std::unordered_map<std::string_view, DueRef> byDue;
  std::size_t at = 0;
  for (const auto& [space, commitments] : commitmentsBySpace) {
    // Names are matched by position, so they must follow the iteration order of the spaces; a list
    // that is too short throws.
    const std::string& display = displays.at(at++);
    for (const auto& commitment : commitments) {
      if (!isOwed(space, commitment, owes) || !hasDueNudge(commitment)) continue;
      // The table is keyed by the due text, so a record without one is handled apart.
      if (!commitment.dueDate) {
        refs.push_back(dueRef(space, display, commitment, today, staleAfterDays));
        continue;
      }
      // The keys are views into the records, which stay put during the call. Today and the limit
      // are fixed for the call, so the text alone identifies a verdict.
      const auto [verdict, added] = byDue.try_emplace(*commitment.dueDate);
      if (added) verdict->second = dueRef(space, display, commitment, today, staleAfterDays);
      DueRef ref = verdict->second;
      // The stored verdict still points at the first record with that date, so all three pointers
      // are replaced in the copy.
      ref.space = &space;
      ref.display = &display;
      ref.commitment = &commitment;
      refs.push_back(ref);
    }
  }
  return refs;
}

bool ProactiveEngine::dueBefore(const DueRef& a, const DueRef& b) { return dueCompare(a, b) < 0; }

int ProactiveEngine::dueCompare(const DueRef& a, const DueRef& b) {
  // The higher urgency comes first, hence the negative result for it.
  if (a.urgency != b.urgency) return a.urgency > b.urgency ? -1 : 1;
  // No headline head starts another: two different heads order the texts alone.
  const std::string_view headA = headlineHead(a.status), headB = headlineHead(b.status);
  if (const int c = headA.compare(headB); c != 0) return c;
  // One head and one space: the texts differ from the description on. Most pairs differ
  // within the first piece of each, which decides then.
  const bool oneSpace = a.display == b.display;
  const std::string_view x = oneSpace ? std::string_view(a.commitment->description) : *a.display;
  const std::string_view y = oneSpace ? std::string_view(b.commitment->description) : *b.display;
  const std::size_t n = std::min(x.size(), y.size());
  if (const int c = x.substr(0, n).compare(y.substr(0, n)); c != 0) return c;
  // Reached when one first piece is the start of the other, or equal to it; the pieces that follow
  // must then decide. Piece 2 is the description, piece 1 the display name.
  return compareParts(dueText(a), dueText(b), oneSpace ? 2 : 1);
}

Nudge ProactiveEngine::dueNudge(const DueRef& ref) {
  const StoredCommitment& commitment = *ref.commitment;
  Nudge nudge;
  nudge.kind = Nudge::Kind::due;
  nudge.status = ref.status;
  nudge.space = *ref.space;
  nudge.company = *ref.display;
  nudge.clause = commitment.description;
  nudge.description = commitment.description;
  // A blank due date is left out, so the nudge carries a date only when the ref was judged by one.
  if (ref.dated) nudge.due = commitment.dueDate;
  nudge.urgency = ref.urgency;
  nudge.aging = ref.aging;
  const auto [open, close] = detailAround(ref);
  nudge.headline = joined({headlineHead(ref.status), *ref.display});
  // Undated records and those due today show the bare description; others read like "send the
  // quote (was due 2026-07-12)".
  nudge.detail = open.empty() ? commitment.description
                              : joined({commitment.description, open, *commitment.dueDate, close});
  return nudge;
}

std::vector<Nudge> ProactiveEngine::pushWorthy(const std::vector<Nudge>& nudges) {
  // Keeps the incoming order. Overdue, today, soon and email nudges pass with 2 or 3; quiet ones
  // and those with a date further off have 1 and drop out.
  std::vector<Nudge> out;
  std::copy_if(nudges.begin(), nudges.end(), std::back_inserter(out),
               [](const Nudge& n) { return n.urgency >= 2; });
  return out;
}

}  // namespace lumo
