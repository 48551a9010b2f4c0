/*
 * Reads ledgers from CSV text, one for each block of lines between blank lines. parse splits the
 * text into lines, cuts each line into fields with splitCSV, and collects rows in a Block until
 * close turns it into a Ledger.
 */
#include "kit/catch/LedgerCSV.hpp"

#include <unicode/utf8.h>

#include "kit/base/Text.hpp"

namespace lumo::LedgerCSV {
namespace {

constexpr std::string_view kDefaultTitle = "on-screen numbers";

bool isLineBreak(UChar32 c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::vector<std::string> lines(std::string_view s) {
  std::vector<std::string> out(1);
  const auto length = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // Moves i past one whole character. Malformed bytes give a negative code, which is no line
    // break, so they are copied unchanged.
    U8_NEXT(s.data(), i, length, c);
    if (isLineBreak(c)) {
      out.emplace_back();
    } else {
      out.back().append(s.substr(start, i - start));
    }
  }
  return out;
}

struct Block {
  std::string title{kDefaultTitle};
  std::vector<LineItem> items;
  std::optional<Money> declaredTotal;
  std::optional<std::string> totalLocator;
  int rows = 0;
};

}  // namespace

std::vector<std::string> splitCSV(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes a doubled quote stands for one quote character, and a comma is plain text:
      // "$8,000" in quotes stays one field.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it, so even an empty line gives one field.
  fields.push_back(std::move(field));
  return fields;
}

std::vector<Ledger> parse(std::string_view input) {
  std::vector<Ledger> ledgers;
  Block block;
  // A block without items is dropped together with its title and total. The reset gives the next
  // block a fresh title and row count.
  const auto close = [&] {
    if (!block.items.empty())
      ledgers.push_back({std::move(block.title), std::move(block.items),
                         std::move(block.declaredTotal), std::move(block.totalLocator)});
    block = Block{};
  };
  for (const auto& raw : lines(input)) {
    const std::string line = text::trimBlanks(raw);
    if (line.empty()) {
      close();
      continue;
    }
    if (line.starts_with("#")) {
      const std::string comment = text::trimBlanks(std::string_view(line).substr(1));
      if (text::toLower(comment).starts_with("title:"))
        block.title = text::trimBlanks(std::string_view(comment).substr(6));
      // Other comments are skipped without ending the block.
      continue;
    }
    const auto fields = splitCSV(line);
    if (fields.size() < 2) continue;
    const std::string label = text::trimBlanks(fields[0]);
    const auto amount = Money::parse(text::trimBlanks(fields[1]));
    if (!amount) continue;
    // Only rows with a readable amount are counted, TOTAL included, so a header line does not
    // shift the "row N" locators.
    ++block.rows;
    std::string locator = "row " + std::to_string(block.rows);
    if (fields.size() >= 3) {
      std::string third = text::trimBlanks(fields[2]);
      if (!third.empty()) locator = std::move(third);
    }
    // TOTAL is matched in any case. A later one in the same block replaces the earlier one.
    if (text::toUpper(label) == "TOTAL") {
      block.declaredTotal = amount;
      block.totalLocator = std::move(locator);
    } else {
      block.items.push_back({label, *amount, std::move(locator)});
    }
  }
  // The last block may have no blank line after it.
  close();
  return ledgers;
}

}  // namespace lumo::LedgerCSV
