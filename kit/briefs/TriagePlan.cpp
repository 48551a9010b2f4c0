/*
 * Scores open commitments for a given day, words the reason for each and puts them in order.
 * `rank` produces the full list, which `plan` cuts in two and `topKeys` reduces to keys; `top`
 * takes a shorter route to the same leading items when nothing is snoozed. All of them order
 * through `before`, which reads sort keys prepared once per item. Those keys hold pointers into
 * the items, so the items must stay in place and unchanged until sorting is done.
 */
#include "kit/briefs/TriagePlan.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include "kit/base/Text.hpp"
#include "kit/obligations/WaitingOn.hpp"

namespace lumo {
namespace {

// Returns null both for a missing date and for text that is no calendar date, so "next week" ranks
// as undated. The pointer refers into `input`, which must outlive it.
const std::string* calendarDue(const TriageInput& input) {
  return input.dueDate && WaitingOn::isCalendarDate(*input.dueDate) ? &*input.dueDate : nullptr;
}

// What orderBefore reads, computed once per item: the key is normalised here, not on
// every comparison.
struct SortKey {
  int score;
  const std::string* due;
  const std::string* observed;
  std::string key;
};

SortKey sortKey(const RankedTriageItem& item) {
  return {item.score, calendarDue(item.input),
          item.input.observedAt ? &*item.input.observedAt : nullptr, text::nfc(item.key())};
}

// A strict order, as the sort algorithms require: two keys equal in every field are before each
// other in neither direction.
bool before(const SortKey& a, const SortKey& b) {
  if (a.score != b.score) return a.score > b.score;
  // Once this line is passed, both dates are present or both are absent, so testing `a.due` is
  // enough before reading `b.due`. The observed times work the same way.
  if ((a.due != nullptr) != (b.due != nullptr)) return a.due != nullptr;
  if (a.due && *a.due != *b.due) return *a.due < *b.due;
  if ((a.observed != nullptr) != (b.observed != nullptr)) return a.observed != nullptr;
  if (a.observed && *a.observed != *b.observed) return *a.observed > *b.observed;
  return a.key < b.key;
}

}  // namespace

std::string TriageInput::key() const { return space + "|" + description; }

// When `today` is not a calendar date, nothing is overdue or due today.
bool TriagePlan::isOverdue(const TriageInput& input, std::string_view today) {
  const std::string* due = calendarDue(input);
  return due && WaitingOn::isCalendarDate(today) && *due != today && *due < today;
}

bool TriagePlan::isDueToday(const TriageInput& input, std::string_view today) {
  const std::string* due = calendarDue(input);
  return due && WaitingOn::isCalendarDate(today) && *due == today;
}

int TriagePlan::score(const TriageInput& input, std::string_view today) {
  return Scorer(today)(calendarDue(input), input.direction, input.openable);
}

// Keeps a view of `today`, not a copy, so the caller's text must outlive the scorer.
TriagePlan::Scorer::Scorer(std::string_view today)
    : today_(today), todayIsDate_(WaitingOn::isCalendarDate(today)) {}

// The two date branches exclude each other, which caps the sum at 3 + 1 + 1 = 5. A future date
// adds nothing here and matters only as a tie-break.
int TriagePlan::Scorer::operator()(const std::string* calendarDue, std::string_view direction,
                                   bool openable) const {
  int total = 0;
  if (calendarDue && todayIsDate_) {
    const int c = calendarDue->compare(today_);
    if (c < 0) {
      total += 3;  // overdue
    } else if (c == 0) {
      total += 2;  // due today
    }
  }
  if (direction == std::string_view("i_owe")) total += 1;
  if (openable) total += 1;
  return total;
}

// The first match wins, so an overdue item that is also owed and openable says just "overdue", and
// an owed one says "you owe" even if it can be opened.
std::string TriagePlan::reason(const TriageInput& input, std::string_view today) {
  if (isOverdue(input, today)) return "overdue";
  if (isDueToday(input, today)) return "due today";
  if (input.direction == "i_owe") return "you owe \u00B7 " + input.display;
  if (input.openable) return "ready to open";
  return "waiting \u00B7 " + input.display;
}

// Sorts indices rather than items, and copies an input and words its reason only for the ones that
// are kept.
std::vector<RankedTriageItem> TriagePlan::top(const std::vector<TriageInput>& inputs,
                                              std::string_view today, std::size_t n) {
  std::vector<SortKey> keys;
  keys.reserve(inputs.size());
  const Scorer score(today);
  for (const auto& input : inputs) {
    std::string key = input.key();
    if (!text::isAscii(key)) key = text::nfc(key);  // an ASCII key is its own normal form
    const std::string* due = calendarDue(input);
    keys.push_back({score(due, input.direction, input.openable), due,
                    input.observedAt ? &*input.observedAt : nullptr, std::move(key)});
  }
  std::vector<std::uint32_t> order(inputs.size());
  std::iota(order.begin(), order.end(), 0u);
  // Asking for more than there are returns them all.
  const auto first = order.begin() + static_cast<std::ptrdiff_t>(std::min(n, order.size()));
  // Equal items keep their input order, as rank()'s stable sort leaves them.
  std::partial_sort(order.begin(), first, order.end(), [&](std::uint32_t a, std::uint32_t b) {
    // partial_sort is not stable, so the input position settles full ties.
    if (before(keys[a], keys[b])) return true;
    if (before(keys[b], keys[a])) return false;
    return a < b;
  });
  std::vector<RankedTriageItem> ranked;
  for (auto i = order.begin(); i != first; ++i)
    ranked.push_back({inputs[*i], keys[*i].score, reason(inputs[*i], today)});
  return ranked;
}

std::vector<RankedTriageItem> TriagePlan::rank(const std::vector<TriageInput>& inputs,
                                               std::string_view today,
                                               const std::set<std::string>& snoozedToday) {
  std::set<std::string> snoozed;
  // Both sides are normalised, so a key snoozed with a composed é also matches an input that
  // spells it as e plus a combining accent.
  for (const auto& key : snoozedToday) snoozed.insert(text::nfc(key));

  std::vector<RankedTriageItem> items;
  std::vector<SortKey> keys;
  items.reserve(inputs.size());
  keys.reserve(inputs.size());
  for (const auto& input : inputs) {
    std::string key = text::nfc(input.key());
    if (!snoozed.empty() && snoozed.count(key) != 0) continue;
    const int s = score(input, today);
    items.push_back({input, s, reason(input, today)});
    keys.push_back({s, nullptr, nullptr, std::move(key)});
  }
  // The pointers refer to the copies in `items`, so they are set only after the last insertion.
  for (std::size_t i = 0; i < items.size(); ++i) {  // items no longer move
    keys[i].due = calendarDue(items[i].input);
    keys[i].observed = items[i].input.observedAt ? &*items[i].input.observedAt : nullptr;
  }

  std::vector<std::uint32_t> order(items.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return before(keys[a], keys[b]); });
  std::vector<RankedTriageItem> ranked;
  ranked.reserve(items.size());
  // Moving the strings out leaves the pointers in `keys` unusable, so this has to follow the sort.
  for (const auto i : order) ranked.push_back(std::move(items[i]));
  return ranked;
}

TriagePlan::Split TriagePlan::plan(const std::vector<TriageInput>& inputs, std::string_view today,
                                   const std::set<std::string>& snoozedToday, int top) {
  auto ranked = rank(inputs, today, snoozedToday);
  // Clamped before the cast: -1 would otherwise become a huge unsigned number and put every item
  // on top.
  const std::size_t n = std::min(ranked.size(), static_cast<std::size_t>(std::max(top, 0)));
  Split split;
  split.top.assign(std::make_move_iterator(ranked.begin()),
                   std::make_move_iterator(ranked.begin() + static_cast<std::ptrdiff_t>(n)));
  split.rest.assign(std::make_move_iterator(ranked.begin() + static_cast<std::ptrdiff_t>(n)),
                    std::make_move_iterator(ranked.end()));
  return split;
}

// Inputs that share a key collapse in the set, so it can hold fewer than `top` entries.
std::set<std::string> TriagePlan::topKeys(const std::vector<TriageInput>& inputs,
                                          std::string_view today,
                                          const std::set<std::string>& snoozedToday, int top) {
  std::set<std::string> keys;
  for (const auto& item : plan(inputs, today, snoozedToday, top).top) keys.insert(item.key());
  return keys;
}

// Normalises both keys on every call, which is why the sorts above prepare theirs once and call
// `before` directly.
bool TriagePlan::orderBefore(const RankedTriageItem& a, const RankedTriageItem& b) {
  return before(sortKey(a), sortKey(b));
}

}  // namespace lumo
