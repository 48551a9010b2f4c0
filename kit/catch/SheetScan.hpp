#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "kit/catch/LedgerDraft.hpp"

// Turns what was read off a sheet (its cells, or lines of text rebuilt from the screen)
// into labelled amounts, one draft per block with the block's declared total. Amounts stay
// text; only whether money parsing accepts one is asked here.
namespace lumo::SheetScan {

// The ten lower-case labels that mark a total row.
const std::set<std::string>& totalLabels();

// How the structured read sees one row of cells: blank (no value), skipped (a "#" comment
// or no amount after the label), an item or a total. The amount is the first value after
// the first that parses as money, the value after it the row's reference.
struct StructuredRow {
  enum class Kind { blank, skipped, item, total } kind = Kind::blank;
  std::string label;
  std::string amount;
  std::size_t amountColumn = 0;  // index into the row's cells
  std::optional<std::string> reference;
};
StructuredRow readStructuredRow(const std::vector<std::string>& cells);

// Rows of cell texts, cut into blocks at blank rows; the amount is the first value after
// the first that parses as money, the value after it the row's reference. Without a
// reference a row is "row <n>": the sheet's own row number when `firstSheetRow` (the
// 1-based sheet row of cells[0]) is given, else its place in its block.
std::vector<LedgerDraft> sectionsStructured(const std::vector<std::vector<std::string>>& cells,
                                            std::string_view title,
                                            std::optional<std::int64_t> firstSheetRow = {});
// Text lines cut into blocks at their total lines; "#" lines are comments.
std::vector<LedgerDraft> sections(const std::vector<std::string>& lines, std::string_view title);
// All lines as one draft; the first total line declares its total.
LedgerDraft scan(const std::vector<std::string>& lines, std::string_view title);
// The text cut at every line break, then scanned as lines.
LedgerDraft scan(std::string_view text, std::string_view title);

bool isTotalLabel(std::string_view label);
// The trimmed text when money parsing accepts it and it carries a sign of money (a currency
// mark or code, a separator, a k/m/b suffix, accounting parentheses); so "2024", "15" and
// "22%" are not amounts.
std::optional<std::string> signalAmount(std::string_view text);
// A line's label and its amount, searched from the end; tokens after the amount (a cell
// reference such as "B10") are dropped.
std::optional<std::pair<std::string, std::string>> splitLabelAmount(std::string_view line);

}  // namespace lumo::SheetScan
