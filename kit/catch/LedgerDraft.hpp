#pragma once
#include <optional>
#include <string>
#include <vector>
#include "kit/base/Json.hpp"

namespace lumo {

// A ledger as transcribed from a sheet or a screen, before its amounts are parsed.
struct LedgerDraft {
  struct Row {
    std::string label;
    std::string amount;               // as shown: currency mark, separators and suffix kept
    std::optional<std::string> cell;  // the sheet's reference beside the amount, or "row <n>"

    bool operator==(const Row&) const = default;
  };

  std::optional<std::string> title;
  std::vector<Row> rows;  // sheet order; duplicates stay
  std::optional<std::string> declared_total;
  std::optional<std::string> total_cell;  // a cell reference, or "total"

  bool operator==(const LedgerDraft&) const = default;

  // Keys are the field names. A draft whose rows are not a list, or a row without a text
  // label and amount, reads as nullopt.
  static std::optional<LedgerDraft> fromJson(const Json& json);
  Json toJson() const;
};

}  // namespace lumo
