#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kit/catch/Ledger.hpp"

// Ledgers from a small CSV dialect: "label,amount[,locator]" rows, blocks cut at empty
// lines, "#title: …" naming a block, a "TOTAL" row declaring its total.
namespace lumo::LedgerCSV {

// Every line break (LF, CR and the Unicode separators) counts on its own, so a CR LF pair
// leaves an empty line between its two breaks. Unusable lines are skipped silently.
std::vector<Ledger> parse(std::string_view text);
// One line into fields: quotes group, a doubled quote inside quotes is one quote; fields
// are not trimmed; an empty line is one empty field.
std::vector<std::string> splitCSV(std::string_view line);

}  // namespace lumo::LedgerCSV
