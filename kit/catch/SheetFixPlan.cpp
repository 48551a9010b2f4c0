/*
 * Decides from one read of a sheet which row to delete and what the total becomes, or which row to
 * reveal, and touches nothing itself. Rows go through the shared row reader, are numbered into
 * sections, and are then searched from the bottom for a matching item. Amounts are compared as
 * whole hundredths, never as doubles or as shown text. Indexes stay relative to the grid until the
 * grid's origin is added on the way out.
 */
#include "kit/catch/SheetFixPlan.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "kit/base/Text.hpp"
#include "kit/catch/CatchFixSafety.hpp"
#include "kit/catch/Money.hpp"
#include "kit/catch/SheetScan.hpp"

namespace lumo::SheetFixPlan {
namespace {

using Kind = SheetScan::StructuredRow::Kind;

// Rounds to whole hundredths, so 13700.01 becomes 1370001 and binary noise in the double can't
// spoil a comparison. The range test must come before the cast, since casting a NaN, an infinity
// or a value too large for the integer is undefined.
std::optional<std::int64_t> minorOf(double amount) {
  const double scaled = std::round(amount * 100.0);
  if (!std::isfinite(scaled) || std::fabs(scaled) >= double(Money::limit)) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

std::optional<std::int64_t> minorOf(const std::string& shown) {
  const auto money = Money::parse(shown);
  return money ? std::optional(money->minor) : std::nullopt;
}

// Formula rows may be fewer or shorter than the cell rows, so both indexes are checked. The
// pointer looks into `grid` and lives no longer than it does.
const std::string* formulaAt(const SheetGrid& grid, std::size_t row, std::size_t column) {
  if (row >= grid.formulas.size() || column >= grid.formulas[row].size()) return nullptr;
  return &grid.formulas[row][column];
}

// The whole text must be consumed: "36700" passes, while "36,700" stops at the comma and fails, as
// does anything starting with "=".
bool isLiteralNumber(const std::string& formula) {
  if (formula.empty() || formula.front() == '=') return false;
  double value = 0;
  const char* end = formula.data() + formula.size();
  const auto [stop, error] = std::from_chars(formula.data(), end, value);
  return error == std::errc() && stop == end;
}

// The section (blocks cut at blank rows, as the catch cuts them) of every grid row.
struct Reading {
  std::vector<SheetScan::StructuredRow> rows;
  std::vector<int> section;  // -1 outside any block holding items
  int sections = 0;
};

// A row met before its block's first item gets the number the next section will take, so a header
// counts with the items under it. Blank rows get -1 and close the block; the next item then opens
// a new section.
Reading readAll(const SheetGrid& grid) {
  Reading r;
  r.rows.reserve(grid.cells.size());
  int current = -1;
  bool open = false;
  for (const auto& cells : grid.cells) {
    r.rows.push_back(SheetScan::readStructuredRow(cells));
    const Kind kind = r.rows.back().kind;
    if (kind == Kind::blank) {
      open = false;
    } else if (kind == Kind::item && !open) {
      open = true;
      current = r.sections++;
    }
    r.section.push_back(kind == Kind::blank ? -1 : (open ? current : r.sections));
  }
  return r;
}

bool filled(const std::vector<std::string>& cells, std::size_t column) {
  return column < cells.size() && !text::trimWhitespace(cells[column]).empty();
}

// The ledger's columns around a row: from its first value to its amount, widened over
// neighbouring columns that some row of its section fills. A column no row of the section
// fills ends the ledger, so a table beside it, or a note far to the right, is not its own.
std::pair<std::size_t, std::size_t> ledgerColumns(const SheetGrid& grid, const Reading& reading,
                                                  std::size_t target) {
  const auto& cells = grid.cells[target];
  // The target is an item row, so it has a filled cell and this loop ends.
  std::size_t first = 0;
  while (!filled(cells, first)) ++first;
  std::size_t last = std::max(first, reading.rows[target].amountColumn);
  // Looks through every row of the target's section, header included. A column past the widest row
  // is filled by none, which ends the widening to the right.
  const auto sectionFills = [&](std::size_t column) {
    for (std::size_t i = 0; i < grid.cells.size(); ++i)
      if (reading.section[i] == reading.section[target] && filled(grid.cells[i], column))
        return true;
    return false;
  };
  while (first > 0 && sectionFills(first - 1)) --first;
  while (sectionFills(last + 1)) ++last;
  return {first, last};
}

}  // namespace

// The label is put on one line before it is cut, and the id's characters tell apart two fixes of
// the same label.
std::string undoTitle(const std::string& label, const std::string& id) {
  return "Lumo: remove duplicate \u201C" + text::prefix(text::singleLine(label), 40) +
         "\u201D \u00B7 " + text::prefix(id, 6);
}

std::optional<SheetDeleteRequest> planDelete(const SheetGrid& grid, const std::string& label,
                                             double amount, std::int64_t sectionCount,
                                             const std::string& title) {
  const auto want = minorOf(amount);
  if (!want) return std::nullopt;
  const std::string folded = CatchFixSafety::normLabel(label);
  const Reading reading = readAll(grid);
  std::optional<std::size_t> target;
  // Counts down with an unsigned index: the test runs before the decrement, so index 0 is still
  // visited and nothing wraps. The first hit is the lowest copy, and the earlier one stays.
  for (std::size_t i = reading.rows.size(); i-- > 0;) {
    const auto& row = reading.rows[i];
    // `want` holds a value here, so a row whose amount can't be read never equals it.
    if (row.kind == Kind::item && minorOf(row.amount) == want &&
        CatchFixSafety::normLabel(row.label) == folded) {
      target = i;
      break;
    }
  }
  if (!target) return std::nullopt;

  SheetDeleteRequest request;
  request.url = grid.url;
  request.title = grid.title;
  // With the origin at row 3, a hit at index 4 becomes sheet row 7.
  request.row = grid.originRow + static_cast<std::int64_t>(*target);
  request.firstColumn = grid.originColumn;
  request.expectFormulas =
      *target < grid.formulas.size() ? grid.formulas[*target] : std::vector<std::string>{};
  request.undoTitle = title;
  const auto [first, last] = ledgerColumns(grid, reading, *target);
  request.ledgerFirstColumn = grid.originColumn + static_cast<std::int64_t>(first);
  request.ledgerLastColumn = grid.originColumn + static_cast<std::int64_t>(last);

  // Both counts must agree on a single section: the caller's, and the one from this read.
  if (sectionCount < 2 && reading.sections == 1) {
    // The section's first total row, as the catch took its declared total.
    const int section = reading.section[*target];
    // Summed in hundredths, without the target: 8000, 1300 and 13700 leave 2300000, written as
    // 23000. One overflow keeps the flag set, and the total is then left out of the request.
    std::int64_t remaining = 0;
    bool overflow = false;
    std::optional<std::size_t> totalRow;
    for (std::size_t i = 0; i < reading.rows.size(); ++i) {
      if (reading.section[i] != section) continue;
      const auto& row = reading.rows[i];
      if (row.kind == Kind::total && !totalRow) totalRow = i;
      if (row.kind == Kind::item && i != *target)
        overflow |= __builtin_add_overflow(remaining, minorOf(row.amount).value_or(0), &remaining);
    }
    if (totalRow && !overflow) {
      const auto column = reading.rows[*totalRow].amountColumn;
      const std::string* formula = formulaAt(grid, *totalRow, column);
      if (formula && isLiteralNumber(*formula)) {
        request.total =
            SheetDeleteRequest::Total{grid.originRow + static_cast<std::int64_t>(*totalRow),
                                      grid.originColumn + static_cast<std::int64_t>(column),
                                      *formula, static_cast<double>(remaining) / 100.0};
      }
    }
  }
  return request;
}

// An empty label is refused because every label contains it. Sections don't matter here, so rows
// are read one at a time from the bottom until one matches.
std::optional<std::int64_t> planReveal(const SheetGrid& grid, const std::string& label,
                                       double amount) {
  const auto want = minorOf(amount);
  if (!want || label.empty()) return std::nullopt;
  for (std::size_t i = grid.cells.size(); i-- > 0;) {
    const auto row = SheetScan::readStructuredRow(grid.cells[i]);
    if (row.kind == Kind::item && minorOf(row.amount) == want &&
        text::containsIgnoringCase(row.label, label))
      return grid.originRow + static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

}  // namespace lumo::SheetFixPlan
