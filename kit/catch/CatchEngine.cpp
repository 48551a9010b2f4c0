/*
 * Checks a ledger's rows for repeats and its declared total against their sum. detect() runs
 * doubleCount() first and hands the finding to totalMismatch(), which stays silent when that
 * repeat already accounts for the gap. Both compare integer minor units and give none when the
 * rows have no computed total.
 */
#include "kit/catch/CatchEngine.hpp"

#include <algorithm>
#include <unordered_map>

namespace lumo::CatchEngine {
namespace {

constexpr const char* kHeadline = "Found an error";

std::int64_t tolerance(const Ledger& ledger) {
  return ledger.items.empty() ? 1 : static_cast<std::int64_t>(ledger.items.size());
}

// |a − b| when it stays in range; amounts are below Money::limit, so it always does.
std::int64_t distance(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::optional<Catch> doubleCount(const Ledger& ledger) {
  const auto computed = ledger.computedTotal();
  if (!computed) return std::nullopt;
  struct Group {
    std::vector<std::size_t> rows;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> byKey;
  byKey.reserve(ledger.items.size());
  for (std::size_t i = 0; i < ledger.items.size(); ++i) {
    const auto& item = ledger.items[i];
    // The digits after the last bar are the amount, so a label that contains a bar itself cannot
    // collide with another key.
    std::string key = item.normLabel() + "|" + std::to_string(item.amount.minor);
    // An existing key keeps its index into groups, and groups keeps first-seen order, which the
    // hash map would not.
    const auto [it, added] = byKey.try_emplace(std::move(key), groups.size());
    if (added) groups.emplace_back();
    groups[it->second].rows.push_back(i);
  }
  const Group* kept = nullptr;
  std::int64_t excess = 0;
  for (const auto& group : groups) {
    const std::int64_t amount = ledger.items[group.rows.front()].amount.minor;
    if (group.rows.size() < 2 || amount == 0) continue;
    std::int64_t groupExcess = 0;
    // One row is legitimate and the others are excess: three rows of 90000 give 2 × 90000 =
    // 180000.
    if (__builtin_mul_overflow(static_cast<std::int64_t>(group.rows.size() - 1),
                               amount < 0 ? -amount : amount, &groupExcess))
      return std::nullopt;
    // Strictly greater, so the group seen first wins a tie.
    if (!kept || groupExcess > excess) {
      kept = &group;
      excess = groupExcess;
    }
  }
  if (!kept) return std::nullopt;

  const LineItem& first = ledger.items[kept->rows.front()];
  // Removing the extra copies takes their signed amount off the sum.
  std::int64_t extra = 0, corrected = 0;
  // The sign matters here, unlike in the excess: rows of 100000, -20000 and -20000 sum to 60000,
  // extra is -20000, and corrected rises to 80000.
  if (__builtin_mul_overflow(static_cast<std::int64_t>(kept->rows.size() - 1), first.amount.minor,
                             &extra) ||
      __builtin_sub_overflow(computed->minor, extra, &corrected))
    return std::nullopt;

  Catch c;
  c.kind = CatchKind::doubleCount;
  c.headline = kHeadline;
  c.delta = {excess, first.amount.currency};
  c.corrected = {corrected, first.amount.currency};
  c.declared = *computed;
  for (std::size_t row : kept->rows) {
    const auto& item = ledger.items[row];
    if (item.locator) c.locators.push_back(*item.locator);
    c.evidence.push_back(item);
  }
  c.detail = "\"" + first.label + "\" is counted " + std::to_string(kept->rows.size()) + "\u00D7 ";
  // A single locator cannot show where the copies are, so the parenthesis needs at least two.
  if (c.locators.size() >= 2) {
    std::string joined;
    for (const auto& l : c.locators) joined += (joined.empty() ? "" : " and ") + l;
    c.detail += "(" + joined + ") ";
  }
  c.detail += "\u2014 that double-counts " + c.delta.display() + ". The rows should total " +
              c.corrected.display() + ", not " + computed->display() + ".";
  return c;
}

std::optional<Catch> totalMismatch(const Ledger& ledger, const std::vector<Catch>& explainedBy) {
  if (!ledger.declaredTotal) return std::nullopt;
  const auto computed = ledger.computedTotal();
  if (!computed) return std::nullopt;
  const Money& declared = *ledger.declaredTotal;
  const std::int64_t gap = distance(declared.minor, computed->minor);
  const std::int64_t allowed = tolerance(ledger);
  if (gap <= allowed) return std::nullopt;
  const auto dc = std::find_if(explainedBy.begin(), explainedBy.end(),
                               [](const Catch& c) { return c.kind == CatchKind::doubleCount; });
  // The gap and the repeat are then the same error. Rows of 10000, 10000 and 5000 against a
  // declared 15000 leave a gap of 10000, which equals the repeat's delta, so a second catch would
  // only say it again.
  if (dc != explainedBy.end() && distance(gap, dc->delta.minor) <= allowed) return std::nullopt;

  Catch c;
  c.kind = CatchKind::totalMismatch;
  c.headline = kHeadline;
  // A declared total written without a currency borrows the one of the rows.
  c.delta = {gap, declared.currency.empty() ? computed->currency : declared.currency};
  c.corrected = *computed;
  c.declared = declared;
  if (ledger.totalLocator) c.locators.push_back(*ledger.totalLocator);
  c.evidence = ledger.items;
  c.detail = "The total reads " + declared.display() + " but the rows add up to " +
             computed->display() + " \u2014 off by " + c.delta.display() + ".";
  return c;
}

std::vector<Catch> detect(const Ledger& ledger) {
  std::vector<Catch> found;
  if (auto dc = doubleCount(ledger)) found.push_back(std::move(*dc));
  if (auto tm = totalMismatch(ledger, found)) found.push_back(std::move(*tm));
  std::stable_sort(found.begin(), found.end(),
                   [](const Catch& a, const Catch& b) { return a.delta.minor > b.delta.minor; });
  return found;
}

}  // namespace lumo::CatchEngine
