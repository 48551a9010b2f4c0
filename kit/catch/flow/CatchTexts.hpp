#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/catch/Catch.hpp"
#include "kit/shell/HealthEngine.hpp"

// The words of the spreadsheet catch: its card, its notices and its health item.
namespace lumo::CatchTexts {

// Three lines: what is wrong in `title`, what it should total, and the row or the gap,
// with the locators in words after " · ".
std::string cardText(const Catch& c, const std::string& title);
// "rows 6 and 9" for row locators, "B10", "row 6 and B10"; empty for none.
std::string locatorPhrase(const std::vector<std::string>& locators);
// "<title>|<kind>|<delta in hundredths>": equal for the same catch on the same window.
std::string signature(const Catch& c, const std::string& title);

std::string blindedNotice();                                         // 4 s
std::string readingNotice();                                         // 2 s
std::string cleanNotice(std::int64_t rows, const std::string& app);  // 7 s
std::string noTableNotice();                                         // 7 s
std::string watchToggledNotice(bool nowOn);                          // 6 s
// The health card of a sheet the bridge cannot reach: no fix button.
HealthItem unreachableItem(const std::string& app);

}  // namespace lumo::CatchTexts
