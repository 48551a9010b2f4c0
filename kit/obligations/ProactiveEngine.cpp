#include "kit/obligations/ProactiveEngine.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <numeric>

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
    std::string key;
    std::unique_ptr<icu::SimpleDateFormat> format;
  };
  thread_local std::vector<Cached> cache;
  const icu::Locale& locale = icu::Locale::getDefault();
  const std::string key = std::string(pattern) + "|" + locale.getName();
  auto found =
      std::find_if(cache.begin(), cache.end(), [&](const Cached& c) { return c.key == key; });
  if (found == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    auto format =
        std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(pattern), locale, status);
    if (U_FAILURE(status)) return "";
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    cache.push_back({key, std::move(format)});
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

bool isBlank(const std::optional<std::string>& s) { return !s || text::trimWhitespace(*s).empty(); }

std::string plural(std::int64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

Nudge dueNudge(const std::string& space, const std::string& display,
               const StoredCommitment& commitment, const std::string& today, int staleAfterDays) {
  const std::string& desc = commitment.description;
  Nudge nudge{.kind = Nudge::Kind::due,
              .space = space,
              .company = display,
              .clause = desc,
              .description = desc};
  // A blank due date is no due date: no "(was due )" row.
  if (isBlank(commitment.dueDate)) {
    nudge.status = Nudge::Status::open;
    nudge.urgency = 1;
    nudge.headline = "Open — " + display;
    nudge.detail = desc;
    return nudge;
  }
  const std::string& due = *commitment.dueDate;
  nudge.due = due;
  if (due == today) {
    nudge.status = Nudge::Status::today;
    nudge.urgency = 3;
    nudge.headline = "Due today — " + display;
    nudge.detail = desc;
  } else if (due < today) {
    nudge.status = Nudge::Status::overdue;
    nudge.urgency = 3;
    nudge.headline = "Overdue — " + display;
    nudge.detail = desc + " (was due " + due + ")";
    nudge.aging = AgingPolicy::isStale(due, today, staleAfterDays);
  } else {
    const auto days = ProactiveEngine::daysBetween(today, due);
    const bool soon = days && *days >= 0 && *days <= 2;
    nudge.status = soon ? Nudge::Status::soon : Nudge::Status::open;
    nudge.urgency = soon ? 2 : 1;
    nudge.headline = (soon ? "Due soon — " : "Open — ") + display;
    nudge.detail = desc + " (due " + due + ")";
  }
  return nudge;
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
  const std::int64_t days = defaults.integer(staleDaysKey, -1);
  return {.staleAfterDays =
              days >= 0 && days <= 365 ? static_cast<int>(days) : defaultStaleAfterDays};
}

bool AgingPolicy::isStale(const std::optional<std::string>& dueDate, const std::string& today,
                          int staleAfterDays) {
  if (!dueDate || !WaitingOn::isCalendarDate(*dueDate) || !WaitingOn::isCalendarDate(today)) {
    return false;
  }
  const auto days = ProactiveEngine::daysBetween(*dueDate, today);
  return days && *days > 0 && *days > staleAfterDays;
}

std::optional<TimePoint> ProactiveEngine::isoDay(std::string_view day) {
  if (!isDayKey(day)) return std::nullopt;
  const int year = std::stoi(std::string(day.substr(0, 4)));
  const unsigned month = static_cast<unsigned>(std::stoi(std::string(day.substr(5, 2))));
  const unsigned dayOfMonth = static_cast<unsigned>(std::stoi(std::string(day.substr(8, 2))));
  const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{month},
                                        std::chrono::day{dayOfMonth}};
  return TimePoint{std::chrono::sys_days{ymd}};
}

std::optional<int> ProactiveEngine::daysBetween(std::string_view from, std::string_view to) {
  if (!isDayKey(from) || !isDayKey(to)) return std::nullopt;
  return lumo::daysBetween(from, to);
}

std::string ProactiveEngine::relativeDay(const std::string& day, const std::string& today) {
  const auto days = daysBetween(today, day);
  if (!days) return day;
  if (*days <= -2) return std::to_string(-*days) + " days ago";
  if (*days == -1) return "yesterday";
  if (*days == 0) return "today";
  if (*days == 1) return "tomorrow";
  return formatDay(*isoDay(day), *days <= 6 ? "EEEE" : "MMM d");
}

std::string ProactiveEngine::dueLabel(const std::string& due, const std::string& today,
                                      bool overdue) {
  const auto days = daysBetween(today, due);
  if (!days) return due;
  if (!overdue || *days >= 0) return relativeDay(due, today);
  if (*days == -1) return "1 day overdue";
  return std::to_string(-*days) + " days overdue";
}

std::string ProactiveEngine::clip(const std::string& text, int max) {
  std::string cleaned = text;
  if (text::contains(cleaned, "due ")) {
    static const Regex dueClause(R"(\s*\((?:was )?due [^)]*\)\s*$)");
    // Captured text: on a runaway match the clause simply stays.
    if (auto stripped = dueClause.tryReplaceAll(cleaned, "", kUntrustedRegexLimitMs)) {
      cleaned = std::move(*stripped);
    }
  }
  cleaned = text::join(text::splitWords(cleaned), " ");
  const std::size_t limit = static_cast<std::size_t>(std::max(max, 0));
  if (text::characterCount(cleaned) <= limit) return cleaned;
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
                                         const std::string& today, int staleAfterDays) {
  std::vector<Nudge> nudges;
  for (const auto& [space, commitments] : commitmentsBySpace) {
    const std::string display = displayName(space);
    std::int64_t owed = 0;
    for (const auto& commitment : commitments) {
      if (commitment.direction != kIOwe) continue;
      ++owed;
      if (commitment.triaged == true && isBlank(commitment.dueDate)) continue;
      nudges.push_back(dueNudge(space, display, commitment, today, staleAfterDays));
    }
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
    if (silent != daysSilent.end() && silent->second >= 3 && owed > 0) {
      const std::string clause = "you still owe " + plural(owed, "thing");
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

  // Sort keys built once, not on every comparison.
  std::vector<std::string> keys;
  keys.reserve(nudges.size());
  for (const auto& nudge : nudges) keys.push_back(nudge.headline + nudge.detail);
  std::vector<std::size_t> order(nudges.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (nudges[a].urgency != nudges[b].urgency) return nudges[a].urgency > nudges[b].urgency;
    return keys[a] < keys[b];
  });
  std::vector<Nudge> sorted;
  sorted.reserve(nudges.size());
  for (std::size_t i : order) sorted.push_back(std::move(nudges[i]));
  return sorted;
}

std::vector<Nudge> ProactiveEngine::pushWorthy(const std::vector<Nudge>& nudges) {
  std::vector<Nudge> out;
  std::copy_if(nudges.begin(), nudges.end(), std::back_inserter(out),
               [](const Nudge& n) { return n.urgency >= 2; });
  return out;
}

}  // namespace lumo
