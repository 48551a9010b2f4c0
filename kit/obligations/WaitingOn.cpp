/*
 * Splits the commitments other parties owe the operator into waiting items and the operator's own
 * tasks, then orders and words the waiting ones. partitionRefs does the main pass: it drops other
 * directions and hidden keys, sends own work to the self-tasks, marks the rest prominent or not,
 * and sorts them as references into the caller's map. partition turns those references into copied
 * items, with labels unless told otherwise, and list keeps just its waiting half. The due date is
 * read twice for different ends: as stored for ordering and prominence, trimmed for the words
 * shown. The commitment map must stay alive and unchanged while references into it are in use.
 */
#include "kit/obligations/WaitingOn.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <numeric>

#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"

namespace lumo {

namespace {

constexpr std::string_view kTheyOwe = "they_owe";

// The en_US names, so the copy reads the same whatever the operator's locale.
constexpr std::array<std::string_view, 7> kLongWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Same Sunday-first order as kLongWeekdays, since weekday looks up either table with one index.
constexpr std::array<std::string_view, 7> kShortWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};

// Blank text counts as no due date, so a due date of spaces gives the label "waiting" and not
// "promised" with nothing after it.
std::optional<std::string> trimmedDue(const std::optional<std::string>& dueDate) {
  if (!dueDate) return std::nullopt;
  std::string trimmed = text::trimWhitespace(*dueDate);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The day a due date names, in both lengths, worked out once per item.
struct DueWords {
  std::optional<std::string> shortDay, longDay;  // absent when the due date is blank
};

// "2025-03-07" gives "Fri" and "Friday"; "next week" stands for itself in both lengths. The two
// fields are set together or absent together, so labelOf can test one and copyOf the other.
DueWords dueWords(const std::optional<std::string>& dueDate) {
  auto trimmed = trimmedDue(dueDate);
  if (!trimmed) return {};
  if (WaitingOn::isCalendarDate(*trimmed)) {
    // isCalendarDate tests no ranges, so text shaped like a date may still name no day, as
    // "2025-13-45" does. When weekday gives nothing, control falls through and the text itself is
    // shown.
    auto shortDay = WaitingOn::weekday(*trimmed, false);
    if (shortDay) return {std::move(shortDay), WaitingOn::weekday(*trimmed, true)};
  }
  return {trimmed, trimmed};
}

std::string labelOf(const DueWords& due) {
  return due.shortDay ? "promised " + *due.shortDay : "waiting";
}

// With a due day the line reads "<display> promised the deck Friday — chase it?"; without one the
// day and its leading space both go.
std::string copyOf(const std::string& display, const std::string& description,
                   const DueWords& due) {
  // Right-to-left names and words are set apart, so the line keeps its English order.
  return text::isolatedIfRightToLeft(display) + " promised " +
         text::isolatedIfRightToLeft(description) + (due.longDay ? " " + *due.longDay : "") +
         " — chase it?";
}

bool startsUpperCase(std::string_view word) {
  // U8_NEXT reads a byte before it looks at the length, so an empty word has to leave here.
  if (word.empty()) return false;
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(word.data(), i, static_cast<std::int32_t>(word.size()), c);
  // U8_NEXT gives a negative code point for ill-formed UTF-8, which counts as not upper case.
  // Decoding a whole code point lets names that open with a letter such as "Á" pass.
  return c >= 0 && u_isUUppercase(c);
}

// Tests the letters after the first, which startsUpperCase has already judged. The word must not
// be empty, because the ASCII branch steps one past begin; opensWithOwnWork keeps to this by
// asking startsUpperCase first.
bool isWordOfLetters(std::string_view word) {
  if (text::isAscii(word)) {
    return std::all_of(word.begin() + 1, word.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  }
  const auto characters = text::characters(word);
  return std::all_of(characters.begin() + std::min<std::size_t>(1, characters.size()),
                     characters.end(), [](const std::string& c) { return text::isLetter(c); });
}

// Strips the ends alone: "review," becomes "review", while the hyphen of "double-check" stays. A
// word made of marks becomes empty, which matches no verb.
std::string stripPunctuation(std::string_view word) {
  constexpr std::string_view marks = ".,;:!?";
  const auto first = word.find_first_not_of(marks);
  if (first == word.npos) return "";
  const auto last = word.find_last_not_of(marks);
  return std::string(word.substr(first, last - first + 1));
}

bool isToWord(std::string_view word) {
  // Only the ASCII letters lower-case to "t" and "o".
  return word.size() == 2 && (word[0] | 0x20) == 't' && (word[1] | 0x20) == 'o';
}

// The description tests of isSelfTask, on the collapsed, non-empty description. Asked of
// every waiting record at each summon: the words are found as it goes, never listed.
bool opensWithOwnWork(std::string_view collapsed) {
  const auto wordAt = [collapsed](std::size_t start) {
    // On the last word find returns npos, and min cuts that back to the end of the text. A start
    // equal to the size gives an empty word; a larger one would make substr throw, so the loop
    // below checks its bound first.
    return collapsed.substr(start, std::min(collapsed.find(' ', start), collapsed.size()) - start);
  };
  const auto& verbs = WaitingCounterparty::inwardVerbs();
  const std::string_view first = wordAt(0);
  const std::string firstLowered = text::toLower(first);
  if (verbs.contains(firstLowered)) return true;
  // Past this point the first word is taken as a name: capitalised, letters throughout and no
  // stopword. "The team to review" stops here because "the" is a stopword.
  if (!startsUpperCase(first) || !isWordOfLetters(first) ||
      WaitingCounterparty::leadingStopwords().contains(firstLowered)) {
    return false;
  }
  // "<Name> to review the numbers": someone handing the operator inward work.
  for (std::size_t start = first.size() + 1; start <= collapsed.size();) {
    const std::string_view word = wordAt(start);
    start += word.size() + 1;
    if (!isToWord(word)) continue;
    if (start > collapsed.size()) return false;  // "to" ends the description
    // The first "to" after the name decides alone. In "Sales to review, then send" the loop starts
    // at 6, finds "to", moves to 9 and reads "review,", which strips to a listed verb, so the
    // answer is true. "Sales promised to send and to review" is judged on "send" and gives false.
    return verbs.contains(stripPunctuation(text::toLower(wordAt(start))));
  }
  return false;
}

// Already one space between words and none at the ends: its own collapsed form. One pass
// over the text.
bool isCollapsed(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return false;
  char previous = 0;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;  // not ASCII
    if (c >= '\t' && c <= '\r') return false;                 // "\t\n\v\f\r"
    if (c == ' ' && previous == ' ') return false;
    previous = c;
  }
  return true;
}

bool isOwnWork(const std::string& description, bool displayIsOperator) {
  // Most descriptions are collapsed already: no copy of each is made to find that out.
  std::string copy;
  std::string_view collapsed = description;
  // The collapsed text is stored in copy before collapsed views it; viewing the temporary result
  // directly would leave the view dangling at the end of this line.
  if (!isCollapsed(description)) collapsed = copy = WaitingCounterparty::collapse(description);
  // A blank description is never own work, not even in the operator's own space, so it stays a
  // waiting item. This also gives opensWithOwnWork the non-empty text it expects.
  if (collapsed.empty()) return false;
  return displayIsOperator || opensWithOwnWork(collapsed);
}

// Looks at the text as stored. A date with spaces round it therefore sorts as undated, though
// dueWords trims it and names its weekday.
bool isDated(const WaitingItem& item) {
  return item.dueDate && WaitingOn::isCalendarDate(*item.dueDate);
}

// WaitingOn::order with whether each item is dated worked out by the caller.
bool orderDated(const WaitingItem& a, bool aDated, const WaitingItem& b, bool bDated) {
  if (a.prominent != b.prominent) return a.prominent;
  if (aDated != bDated) return aDated;
  if (aDated && *a.dueDate != *b.dueDate) return *a.dueDate < *b.dueDate;
  if (a.space != b.space) return a.space < b.space;
  return a.description < b.description;
}

}  // namespace

WaitingOnConfig WaitingOnConfig::fromDefaults(const Defaults& defaults) {
  // The fallback -1 lies outside the accepted range, so an unset value ends as 4 by the same test
  // that rejects a bad one. Values out of range are replaced, not clamped: 0 and 60 are kept, 61
  // becomes 4.
  const std::int64_t days = defaults.integer(nudgeDaysKey, -1);
  return {
      .nudgeAfterDays = days >= 0 && days <= 60 ? days : defaultNudgeAfterDays,
      .operatorAliases = sanitizedAliases(defaults.value(operatorAliasesKey)),
  };
}

std::vector<std::string> WaitingOnConfig::sanitizedAliases(const std::optional<Json>& value) {
  std::vector<std::string> out;
  if (!value || !value->is_array()) return out;
  for (const auto& element : *value) {
    if (!element.is_string()) continue;
    std::string alias = text::trimWhitespace(element.get<std::string>());
    if (!alias.empty()) out.push_back(std::move(alias));
  }
  return out;
}

// Judges shape alone, so "2025-99-99" passes. Callers that need a real day go on to weekday or
// addDays, which can still refuse it.
bool WaitingOn::isCalendarDate(std::string_view text) {
  // Most texts asked are ASCII "yyyy-MM-dd": one look at the ten bytes settles those.
  const auto digit = [text](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The length test comes first because the byte lookups after it need all ten bytes to exist.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-' && digit(0) && digit(1) && digit(2) &&
      digit(3) && digit(5) && digit(6) && digit(8) && digit(9))
    return true;
  // ASCII text that failed the byte test cannot pass the character test either. Other text goes
  // on, since ten characters may take more than ten bytes: eight full-width digits and two dashes
  // take 26.
  if (text::isAscii(text)) return false;
  const auto characters = text::characters(text);
  if (characters.size() != 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? characters[i] != "-" : !text::isNumber(characters[i])) return false;
  }
  return true;
}

std::optional<std::string> WaitingOn::weekday(std::string_view day, bool longForm) {
  if (!isDayKey(day)) return std::nullopt;
  const int iso = isoWeekday(day);  // 1 = Monday … 7 = Sunday
  // The tables start at Sunday, so ISO day 7 wraps to 0 while Monday to Saturday keep 1 to 6;
  // Friday is 5 in both.
  const std::size_t index = static_cast<std::size_t>(iso % 7);
  return std::string(longForm ? kLongWeekdays[index] : kShortWeekdays[index]);
}

std::optional<std::string> WaitingOn::addDays(std::string_view day, std::int64_t days) {
  if (!isDayKey(day)) return std::nullopt;
  // Far past any calendar a due date could name; keeps the arithmetic in range.
  if (days > 1'000'000 || days < -1'000'000) return std::nullopt;
  // The bounds above make the cast to int lossless. The lumo:: prefix is needed: inside this
  // member a bare addDays would find the member itself and recurse.
  return lumo::addDays(day, static_cast<int>(days));
}

std::optional<std::string> WaitingOn::promisedDay(const std::optional<std::string>& dueDate,
                                                  bool longForm) {
  DueWords due = dueWords(dueDate);
  return longForm ? std::move(due.longDay) : std::move(due.shortDay);
}

std::string WaitingOn::promisedLabel(const std::optional<std::string>& dueDate) {
  return labelOf(dueWords(dueDate));
}

std::string WaitingOn::chaseCopy(const std::string& display, const std::string& description,
                                 const std::optional<std::string>& dueDate) {
  return copyOf(display, description, dueWords(dueDate));
}

bool WaitingOn::isProminent(const std::optional<std::string>& dueDate,
                            const std::optional<std::string>& observedAt, const std::string& today,
                            std::int64_t nudgeAfterDays) {
  // Strictly before today: an item due today is not overdue, though its age may still make it
  // prominent below.
  if (dueDate && isCalendarDate(*dueDate) && *dueDate < today) return true;
  if (!observedAt) return false;
  const std::string observedDay = text::prefix(*observedAt, 10);
  if (!isCalendarDate(observedDay)) return false;
  // With 4 days, an item observed on 2025-03-03 reaches 2025-03-07 and is prominent from that day
  // on. A negative setting acts as 0, which makes an item prominent from the day it was observed.
  // The day is the one written in the timestamp, with no time zone conversion.
  const auto due = addDays(observedDay, std::max<std::int64_t>(nudgeAfterDays, 0));
  return due && *due <= today;
}

bool WaitingOn::order(const WaitingItem& a, const WaitingItem& b) {
  return orderDated(a, isDated(a), b, isDated(b));
}

WaitingRefs WaitingOn::partitionRefs(const CommitmentsBySpace& commitmentsBySpace,
                                     const DisplayName& display, const ResolutionIndex& latest,
                                     const std::string& today, std::int64_t nudgeAfterDays,
                                     const std::string& operatorName,
                                     const std::vector<std::string>& operatorAliases) {
  WaitingRefs out;
  out.spaces.reserve(commitmentsBySpace.size());
  // What orders a waiting record (WaitingOn::order), kept beside its position: the sort
  // reads these, not the records spread over the heap. Spaces compare by their place in
  // the map, which is their ids' order.
  struct Order {
    // This view and the description point into the caller's commitments, not into out.waiting, so
    // they stay valid while that vector grows.
    std::string_view due;  // empty when undated
    std::string_view description;
    std::uint32_t space = 0;
    // The record's position in out.waiting before the sort, used at the end to fetch it.
    std::uint32_t at = 0;
    bool prominent = false;
    bool dated = false;
    // Prominence, datedness, the due day and the space as one number, in that order of
    // weight: while every due date is ASCII digits, its text orders as yyyymmdd does.
    std::uint64_t head = 0;
  };
  const auto headOf = [](const Order& o) -> std::optional<std::uint64_t> {
    std::uint64_t day = 0;
    if (o.dated) {
      for (std::size_t i = 0; i < o.due.size(); ++i) {
        if (i == 4 || i == 7) continue;
        if (o.due[i] < '0' || o.due[i] > '9') return std::nullopt;  // other numerals
        day = day * 10 + static_cast<std::uint64_t>(o.due[i] - '0');
      }
    }
    // A smaller head is listed first, so prominent and dated put 0 in bits 62 and 61. The day is
    // at most 99999999, below 2^27, so shifted by 32 it ends at bit 58 and cannot reach the flags;
    // the space fills the low 32 bits. Prominent, due 2025-03-07, in space 2 gives 20250307 << 32
    // | 2.
    return std::uint64_t{o.prominent ? 0u : 1u} << 62 | std::uint64_t{o.dated ? 0u : 1u} << 61 |
           day << 32 | o.space;
  };
  bool packed = true;
  std::vector<Order> order;
  std::string key;
  std::optional<std::string> observedDay;
  bool observedProminent = false;
  for (const auto& [space, commitments] : commitmentsBySpace) {
    const auto at = static_cast<std::uint32_t>(out.spaces.size());
    // The id is kept as a pointer to the map's key. Spaces with nothing waiting are entered too,
    // so a Ref's space number equals the space's place in the map.
    out.spaces.push_back({&space, display(space)});
    // Depends on the space alone, so it is worked out here once and not again for each commitment.
    const bool operatorsOwn = WaitingCounterparty::promiserIsOperator(
        out.spaces.back().display, operatorName, operatorAliases);
    for (const auto& commitment : commitments) {
      if (commitment.direction != kTheyOwe) continue;
      // The key is the space id, "|" and the description as stored, not collapsed. The one string
      // is reused to save an allocation per commitment.
      key.assign(space).append("|").append(commitment.description);
      if (latest.isHidden(key, today)) continue;
      // Comes after the hidden test, so a resolved self-task is left out as well. Self-tasks keep
      // prominent false and take no part in the sort.
      if (isOwnWork(commitment.description, operatorsOwn)) {
        out.selfTasks.push_back({at, &commitment, false});
        continue;
      }
      const bool dated = commitment.dueDate && isCalendarDate(*commitment.dueDate);
      bool prominent = dated && *commitment.dueDate < today;
      // The age is asked about only when the item is not already overdue, which gives the same
      // answer as isProminent with both dates. Today and the nudge days are fixed for the whole
      // call, so the remembered answer needs no other key.
      if (!prominent && commitment.observedAt) {
        // Records observed on one day are alike here: the day's answer is worked out once.
        const auto day = std::string_view(*commitment.observedAt).substr(0, 10);
        if (!observedDay || day != *observedDay) {
          observedDay = day;
          observedProminent =
              isProminent(std::nullopt, commitment.observedAt, today, nudgeAfterDays);
        }
        prominent = observedProminent;
      }
      order.push_back({dated ? std::string_view(*commitment.dueDate) : std::string_view(),
                       commitment.description, at, static_cast<std::uint32_t>(out.waiting.size()),
                       prominent, dated});
      // One due date with other numerals clears packed for good. Heads are then no longer worked
      // out and those already made go unused, because a sort cannot mix the two ways of comparing.
      if (packed) {
        const auto head = headOf(order.back());
        if (head) order.back().head = *head;
        packed = head.has_value();
      }
      out.waiting.push_back({at, &commitment, prominent});
    }
  }
  if (packed) {
    // Equal heads mean the same prominence, datedness, day and space, which leaves the description
    // to decide. The sort is stable, so records alike in that too keep the order they were read
    // in.
    std::stable_sort(order.begin(), order.end(), [](const Order& x, const Order& y) {
      if (x.head != y.head) return x.head < y.head;
      return x.description.compare(y.description) < 0;
    });
  } else {
    // Compares field by field in the order orderDated uses. A change to the listing order has to
    // be made there, here and in headOf together.
    std::stable_sort(order.begin(), order.end(), [](const Order& x, const Order& y) {
      if (x.prominent != y.prominent) return x.prominent;
      if (x.dated != y.dated) return x.dated;
      if (x.dated && x.due != y.due) return x.due < y.due;
      if (x.space != y.space) return x.space < y.space;
      return x.description < y.description;
    });
  }
  std::vector<WaitingRefs::Ref> sorted;
  sorted.reserve(order.size());
  // Each `at` still refers to the unsorted out.waiting, so the sorted list is built apart and
  // swapped in afterwards.
  for (const auto& o : order) sorted.push_back(out.waiting[o.at]);
  out.waiting = std::move(sorted);
  return out;
}

// Copies the texts out, so the item outlives the references and the map. The two label fields stay
// empty until WaitingOn::label fills them.
WaitingItem WaitingRefs::item(const Ref& ref) const {
  const StoredCommitment& c = *ref.commitment;
  return {
      .space = space(ref),
      .display = display(ref),
      .description = c.description,
      .dueDate = c.dueDate,
      .observedAt = c.observedAt,
      .promisedLabel = {},
      .chaseCopy = {},
      .prominent = ref.prominent,
      .originCallFile = c.originCallFile,
      .originSegmentIndex = c.originSegmentIndex,
  };
}

WaitingPartition WaitingOn::partition(const CommitmentsBySpace& commitmentsBySpace,
                                      const DisplayName& display,
                                      const std::vector<CommitmentResolution>& resolutions,
                                      const std::string& today, std::int64_t nudgeAfterDays,
                                      const std::string& operatorName,
                                      const std::vector<std::string>& operatorAliases,
                                      bool labels) {
  // The latest verdict of each key (equivalent spellings are one key), found once rather
  // than searched per commitment.
  const ResolutionIndex latest(resolutions);
  const auto refs = partitionRefs(commitmentsBySpace, display, latest, today, nudgeAfterDays,
                                  operatorName, operatorAliases);
  WaitingPartition out;
  out.waiting.reserve(refs.waiting.size());
  for (const auto& ref : refs.waiting)
    out.waiting.push_back(labels ? label(refs.item(ref)) : refs.item(ref));
  for (const auto& ref : refs.selfTasks)
    out.selfTasks.push_back({refs.space(ref), *ref.commitment});
  return out;
}

// Works the due day out once for both texts and overwrites whatever they held, so labelling an
// item again does no harm.
WaitingItem WaitingOn::label(WaitingItem item) {
  const DueWords due = dueWords(item.dueDate);
  item.promisedLabel = labelOf(due);
  item.chaseCopy = copyOf(item.display, item.description, due);
  return item;
}

std::vector<WaitingItem> WaitingOn::list(const CommitmentsBySpace& commitmentsBySpace,
                                         const DisplayName& display,
                                         const std::vector<CommitmentResolution>& resolutions,
                                         const std::string& today, std::int64_t nudgeAfterDays,
                                         const std::string& operatorName,
                                         const std::vector<std::string>& operatorAliases) {
  // Leaves labels at its default, so these items come with their texts made; the self-tasks are
  // dropped.
  return partition(commitmentsBySpace, display, resolutions, today, nudgeAfterDays, operatorName,
                   operatorAliases)
      .waiting;
}

// Entries must be lower case and a single word, because opensWithOwnWork looks up one lowered word
// at a time. "double-check" works since it holds no space. The set is built on first use and
// shared from then on.
const std::set<std::string, std::less<>>& WaitingCounterparty::inwardVerbs() {
  static const std::set<std::string, std::less<>> verbs = {
      "verify",    "review",    "check",     "test",     "fix",          "debug",     "investigate",
      "finish",    "complete",  "update",    "write",    "draft",        "revise",    "refactor",
      "build",     "configure", "install",   "ensure",   "confirm",      "read",      "research",
      "analyze",   "evaluate",  "audit",     "validate", "implement",    "design",    "plan",
      "prepare",   "set",       "recheck",   "reread",   "double-check", "verificar", "revisar",
      "confirmar", "preparar",  "completar", "corregir", "validar",      "analizar",  "terminar",
      "arreglar",  "checar"};
  return verbs;
}

// Openers that are not names even when capitalised. They matter only for the "<Name> to <verb>"
// form, and entries are lower case because the lowered first word is looked up.
const std::set<std::string, std::less<>>& WaitingCounterparty::leadingStopwords() {
  static const std::set<std::string, std::less<>> words = {
      "the", "a",   "an", "please", "pls", "to",  "our",  "my",   "their", "his", "her",
      "los", "las", "el", "la",     "un",  "una", "this", "that", "some",  "any"};
  return words;
}

std::string WaitingCounterparty::collapse(std::string_view text) {
  if (isCollapsed(text)) return std::string(text);
  return text::join(text::splitWords(text), " ");
}

bool WaitingCounterparty::promiserIsOperator(const std::string& promiser,
                                             const std::string& operatorName,
                                             const std::vector<std::string>& aliases) {
  const std::string p = text::toLower(collapse(promiser));
  if (p.empty()) return false;
  const auto tokens = text::split(p, " ");
  // Pointers avoid copying the names; they refer to the caller's strings, which outlive this call.
  std::vector<const std::string*> candidates = {&operatorName};
  for (const auto& alias : aliases) candidates.push_back(&alias);
  for (const std::string* candidate : candidates) {
    const std::string c = text::toLower(collapse(*candidate));
    // Skips an empty operator name or alias, and short ones that could match a common word by
    // chance. The length is counted in characters after collapsing, not in bytes.
    if (text::characterCount(c) < 3) continue;
    // For "Ops Team West" the alias "ops" matches as one word. The alias "ops team" does not: it
    // would have to equal the whole name, since the tokens hold one word each.
    if (c == p || std::find(tokens.begin(), tokens.end(), c) != tokens.end()) return true;
  }
  return false;
}

// Answers for a single description. partitionRefs calls isOwnWork itself, so that the operator
// test runs once per space; both ways give the same verdict.
bool WaitingCounterparty::isSelfTask(const std::string& description,
                                     const std::string& spaceDisplay,
                                     const std::string& operatorName,
                                     const std::vector<std::string>& operatorAliases) {
  return isOwnWork(description, promiserIsOperator(spaceDisplay, operatorName, operatorAliases));
}

}  // namespace lumo
