#pragma once
#include <optional>
#include <string>
#include <string_view>

// What the catch reads in a spreadsheet cell: the text the operator sees, unless that
// text would be misread as another amount than the cell's number.
namespace lumo::SheetCellText {

// Cells longer than this many characters are cut: no label needs more.
inline constexpr std::size_t kMaxCharacters = 2000;

// A number cell: its shown text ("$13,700.00", "2024-03-03", "22%") unless that is all
// "#" (a column too narrow) or reads as a different amount than `value` (a decimal comma,
// a scaled format); then the shortest C-locale text of the value ("13700", "1234.56").
// Without a shown text, the shortest text.
std::string forNumber(double value, std::optional<std::string_view> shown);
// A text cell: invalid UTF-8 replaced, cut to kMaxCharacters.
std::string forText(std::string_view text);
// The shortest decimal text that reads back as `value`, in the C locale.
std::string shortest(double value);

}  // namespace lumo::SheetCellText
