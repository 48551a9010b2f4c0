/*
 * Turns text lines or sheet cells into ledger drafts of labelled rows and a declared total. Plain
 * lines pass through a line reader that finds the amount near the end of a line, or pairs a bare
 * amount with a label seen earlier. Sheet rows are read cell by cell, where the columns already
 * separate label from amount. Both paths share the test for total labels but cut sections
 * differently: lines at a total, cells at a blank row. Amounts stay as text throughout; parsing
 * only decides whether a text is one.
 */
#include "kit/catch/SheetScan.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "kit/base/Text.hpp"
#include "kit/catch/Money.hpp"

namespace lumo::SheetScan {
namespace {

// A line of at most this many characters without an amount may be a label waiting for
// its amount on a later line; a longer one is prose.
constexpr std::size_t kMaxPendingLabel = 48;

// Counts decimal digits of any script, not just 0 to 9. Ill-formed UTF-8 comes back as a negative
// code point and is passed over.
bool hasDecimalDigit(std::string_view s) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(s.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s.data(), i, length, c);
    if (c >= 0 && u_isdigit(c)) return true;
  }
  return false;
}

// Trims spaces, tabs, colons, em dashes and hyphens from both ends of a label.
std::string trimLabel(std::string_view s) {
  // The em dash takes several bytes, so edges are compared and cut as strings, not as single
  // characters. The loop repeats until a full pass cuts nothing: " - Rent: " needs more than one
  // and ends as "Rent".
  static constexpr std::string_view kEdges[] = {" ", "\t", ":", "—", "-"};
  bool changed = true;
  while (changed && !s.empty()) {
    changed = false;
    for (auto edge : kEdges) {
      if (s.starts_with(edge)) {
        s.remove_prefix(edge.size());
        changed = true;
      }
      if (s.ends_with(edge)) {
        s.remove_suffix(edge.size());
        changed = true;
      }
    }
  }
  return std::string(s);
}

// The loop runs one step past the end so that the last word is closed too. The views point into
// `line`, which must outlive them.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i == line.size() || line[i] == ' ' || line[i] == '\t') {
      if (i > start) out.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// Every amount holds an ASCII digit or a decimal point; most words of a label hold neither,
// and are ruled out before the full reading.
bool mayBeAmount(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// `prefix` must already be upper case; only `s` is folded.
bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = s[i] >= 'a' && s[i] <= 'z' ? static_cast<char>(s[i] - 'a' + 'A') : s[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// The first part keeps the plain title, and later ones get " · part 2" and so on.
std::string partTitle(std::string_view title, std::size_t n) {
  std::string out(title);
  if (n >= 2) out += " · part " + std::to_string(n);
  return out;
}

// One text line read: a labelled row, a total, or nothing.
struct LineReading {
  enum class Kind { none, row, total } kind = Kind::none;
  std::string label, amount;
};

// Reads lines in order, pairing a short label line with a bare amount on a later line.
class LineReader {
 public:
  // "Rent" followed by "$1,200" on the next line gives one row. A line with its own label and
  // amount drops any waiting label, and a bare amount with none waiting is ignored.
  LineReading read(std::string_view line) {
    auto split = splitLabelAmount(line);
    if (split) {
      auto& [label, amount] = *split;
      if (label.empty()) {
        if (!pending_) return {};
        label = std::move(*pending_);
      }
      pending_.reset();
      const auto kind = isTotalLabel(label) ? LineReading::Kind::total : LineReading::Kind::row;
      return {kind, std::move(label), std::move(amount)};
    }
    // A newer short line replaces the waiting label. A long line, or one with a digit, leaves the
    // older label waiting.
    if (text::characterCount(line) <= kMaxPendingLabel && !hasDecimalDigit(line))
      pending_ = std::string(line);
    return {};
  }
  void clearPending() { pending_.reset(); }

 private:
  std::optional<std::string> pending_;
};

std::string rowCell(std::size_t n) { return "row " + std::to_string(n); }

// What a sheet shows for an empty value read through a bridge.
constexpr std::string_view kMissingValue = "missing value";

// ASCII holds no white space beyond these.
std::string_view trimAsciiWhite(std::string_view s) {
  const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

// `lower` is lower-case ASCII; an ASCII text lower-cases byte by byte.
bool equalsIgnoringAsciiCase(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

const std::set<std::string>& totalLabels() {
  static const std::set<std::string> labels = {"total",       "subtotal", "sub total", "sub-total",
                                               "grand total", "sum",      "total due", "amount due",
                                               "balance due", "net total"};
  return labels;
}

// Drops one trailing colon and trims again, so "Total :" matches "total". The label must equal an
// entry: "Total rent" is an ordinary row.
bool isTotalLabel(std::string_view label) {
  std::string s = text::trimBlanks(text::toLower(label));
  if (!s.empty() && s.back() == ':')
    s = text::trimBlanks(std::string_view(s).substr(0, s.size() - 1));
  return totalLabels().contains(s);
}

// Parsing as money is not enough in free text: the token also needs a currency mark, a comma, a
// point, a size letter or enclosing parentheses. A bare "12" has none of them and stays part of
// the label.
std::optional<std::string> signalAmount(std::string_view input) {
  if (!mayBeAmount(input)) return std::nullopt;
  std::string s = text::trimBlanks(input);
  if (s.empty() || !Money::parse(s)) return std::nullopt;
  // Upper-casing ASCII is byte by byte; other text may change length and needs the full map.
  const auto currencyFirst = [&](std::string_view code) {
    return text::isAscii(s) ? startsWithIgnoringAsciiCase(s, code)
                            : text::startsWith(text::toUpper(s), code);
  };
  const char last = s.back();
  const bool signal = text::contains(s, "$") || text::contains(s, "€") || text::contains(s, "£") ||
                      currencyFirst("USD") || currencyFirst("MXN") || currencyFirst("EUR") ||
                      text::contains(s, ",") || text::contains(s, ".") || last == 'k' ||
                      last == 'm' || last == 'b' || last == 'K' || last == 'M' || last == 'B' ||
                      (s.front() == '(' && last == ')');
  if (!signal) return std::nullopt;
  return s;
}

// Searches from the right, trying each word alone and then joined with the word before it. Joining
// lets "USD 1200" count as an amount, although "1200" alone has no signal. Words after the amount
// are left out of the label.
std::optional<std::pair<std::string, std::string>> splitLabelAmount(std::string_view line) {
  const auto parts = tokens(line);
  if (parts.empty()) return std::nullopt;
  const auto labelOf = [&](std::size_t end) {
    std::string label;
    for (std::size_t i = 0; i < end; ++i) {
      if (i > 0) label += ' ';
      label += parts[i];
    }
    return trimLabel(label);
  };
  for (std::size_t k = parts.size() - 1;; --k) {
    if (auto amount = signalAmount(parts[k])) return std::pair{labelOf(k), std::move(*amount)};
    // `k` is unsigned, so the loop has to leave here, before the decrement could wrap and before
    // `parts[k - 1]` is read.
    if (k == 0) return std::nullopt;
    // Skips building the joined text when neither word has a digit or a point, since
    // `signalAmount` would refuse it anyway.
    if (!mayBeAmount(parts[k - 1]) && !mayBeAmount(parts[k])) continue;
    if (auto amount = signalAmount(std::string(parts[k - 1]) + " " + std::string(parts[k])))
      return std::pair{labelOf(k - 1), std::move(*amount)};
  }
}

// The first total wins and later ones are ignored, but rows after a total still join the same
// draft.
LedgerDraft scan(const std::vector<std::string>& lines, std::string_view title) {
  LedgerDraft draft;
  draft.title = std::string(title);
  LineReader reader;
  for (const auto& raw : lines) {
    const std::string line = text::trimWhitespace(raw);
    if (line.empty()) continue;
    auto reading = reader.read(line);
    if (reading.kind == LineReading::Kind::row) {
      draft.rows.push_back(
          {std::move(reading.label), std::move(reading.amount), rowCell(draft.rows.size() + 1)});
    } else if (reading.kind == LineReading::Kind::total && !draft.declared_total) {
      draft.declared_total = std::move(reading.amount);
      draft.total_cell = "total";
    }
  }
  return draft;
}

LedgerDraft scan(std::string_view input, std::string_view title) {
  std::vector<std::string> lines;
  std::string current;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(input.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(input.data(), i, length, c);
    // A carriage return and a line feed each end a line, so the pair yields an extra empty line,
    // which the other overload skips.
    const bool lineBreak = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    if (lineBreak) {
      lines.push_back(std::move(current));
      // A moved-from string holds an unspecified value, so it is cleared before the next line is
      // collected.
      current.clear();
    } else {
      current.append(input.substr(start, i - start));
    }
  }
  lines.push_back(std::move(current));
  return scan(lines, title);
}

// A total closes the section above it, and blank lines don't. A total with no rows before it is
// dropped, and rows left at the end form a section without a declared total.
std::vector<LedgerDraft> sections(const std::vector<std::string>& lines, std::string_view title) {
  std::vector<LedgerDraft> drafts;
  std::vector<LedgerDraft::Row> block;
  // The part number comes from the drafts already stored, so it must be taken before the push.
  // `block` is cleared after the move for the next section.
  const auto close = [&](std::optional<std::string> total) {
    LedgerDraft draft;
    draft.title = partTitle(title, drafts.size() + 1);
    draft.rows = std::move(block);
    if (total) {
      draft.declared_total = std::move(total);
      draft.total_cell = "total";
    }
    drafts.push_back(std::move(draft));
    block.clear();
  };
  LineReader reader;
  for (const auto& raw : lines) {
    const std::string line = text::trimWhitespace(raw);
    if (line.empty() || line.starts_with("#")) continue;
    auto reading = reader.read(line);
    if (reading.kind == LineReading::Kind::row) {
      block.push_back(
          {std::move(reading.label), std::move(reading.amount), rowCell(block.size() + 1)});
    } else if (reading.kind == LineReading::Kind::total && !block.empty()) {
      close(std::move(reading.amount));
      reader.clearPending();
    }
  }
  if (!block.empty()) close(std::nullopt);
  return drafts;
}

// The first value is always label, even if it reads as money, and the next value that parses is
// the amount. {"AWS", "1,300.00", "row 4"} gives that label, the amount in column 1, and "row 4"
// as its reference. Unlike free text, a cell needs no currency mark or separator, so "8000" is
// enough.
StructuredRow readStructuredRow(const std::vector<std::string>& cells) {
  struct Value {
    std::string_view text;
    std::size_t column;
  };
  // Values are views: of the cell itself when it is ASCII (trimmed in place), else of its
  // trimmed copy, kept put since that vector never grows past its reserve.
  std::vector<std::string> trimmedCopies;
  std::vector<Value> values;
  values.reserve(cells.size());
  for (std::size_t column = 0; column < cells.size(); ++column) {
    std::string_view value = cells[column];
    if (text::isAscii(value)) {
      value = trimAsciiWhite(value);
      // Empty cells are left out, but each value keeps its original column, so `amountColumn`
      // still refers to the sheet.
      if (value.empty() || equalsIgnoringAsciiCase(value, kMissingValue)) continue;
    } else {
      // Reserved before the first copy: if the vector grew, its strings would move, and views of
      // short strings stored inside them would dangle.
      if (trimmedCopies.empty()) trimmedCopies.reserve(cells.size());
      value = trimmedCopies.emplace_back(text::trimWhitespace(value));
      if (value.empty() || text::toLower(value) == kMissingValue) continue;
    }
    values.push_back({value, column});
  }
  StructuredRow row;
  if (values.empty()) return row;
  row.kind = StructuredRow::Kind::skipped;
  if (values.front().text.starts_with("#")) return row;
  std::size_t at = 1;
  while (at < values.size() && !Money::parse(values[at].text)) ++at;
  // No amount after the first value: a heading or a note, which is skipped but, unlike a blank
  // row, ends no section.
  if (at == values.size()) return row;
  for (std::size_t i = 0; i < at; ++i) {
    if (i > 0) row.label += ' ';
    row.label += values[i].text;
  }
  row.amount = std::string(values[at].text);
  row.amountColumn = values[at].column;
  if (at + 1 < values.size()) row.reference = std::string(values[at + 1].text);
  row.kind = isTotalLabel(row.label) ? StructuredRow::Kind::total : StructuredRow::Kind::item;
  return row;
}

// Only a blank row or the end of the cells closes a block, so a total may stand above or below its
// items. The first total in a block is the one kept.
std::vector<LedgerDraft> sectionsStructured(const std::vector<std::vector<std::string>>& cells,
                                            std::string_view title,
                                            std::optional<std::int64_t> firstSheetRow) {
  std::vector<LedgerDraft> drafts;
  LedgerDraft block;
  const auto close = [&] {
    block.title = partTitle(title, drafts.size() + 1);
    drafts.push_back(std::move(block));
    block = {};
  };
  for (std::size_t index = 0; index < cells.size(); ++index) {
    auto row = readStructuredRow(cells[index]);
    switch (row.kind) {
      case StructuredRow::Kind::blank:
        if (!block.rows.empty()) {
          close();
        } else {
          // A total with no items before the blank is forgotten, otherwise it would be taken as
          // the next block's total.
          block.declared_total.reset();
          block.total_cell.reset();
        }
        break;
      case StructuredRow::Kind::skipped:
        break;
      case StructuredRow::Kind::total:
        if (!block.declared_total) {
          block.declared_total = std::move(row.amount);
          block.total_cell = row.reference.value_or("total");
        }
        break;
      case StructuredRow::Kind::item:
        // The row's own reference comes first, then its sheet row, then its place in the block.
        // With `firstSheetRow` 4, the row at index 2 without a reference becomes "row 6".
        block.rows.push_back(
            {std::move(row.label), std::move(row.amount),
             row.reference.value_or(
                 firstSheetRow ? "row " + std::to_string(*firstSheetRow + std::int64_t(index))
                               : rowCell(block.rows.size() + 1))});
        break;
    }
  }
  if (!block.rows.empty()) close();
  return drafts;
}

}  // namespace lumo::SheetScan
