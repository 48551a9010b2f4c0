#pragma once
#include <string>
#include <string_view>

// The text rules that keep a sheet fix on the right row and document. Unlike the engine's
// label key, punctuation stays: "rent-may" is not "rent may".
namespace lumo::CatchFixSafety {

// Split at spaces, tabs and line feeds, joined with single spaces, trimmed, lower-cased.
std::string normLabel(std::string_view label);
bool labelMatches(std::string_view a, std::string_view b);
// Folded titles, equal, or equal after one spreadsheet extension comes off each
// (".numbers", ".xlsx", ".xls", ".csv", ".ods", ".fods"); an empty title never matches.
bool titleMatches(std::string_view expected, std::string_view actual);

}  // namespace lumo::CatchFixSafety
