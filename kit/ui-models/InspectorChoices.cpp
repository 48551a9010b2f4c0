/*
 * Makes the titles shown for spaces, adding the id where a display name repeats.
 */
#include "kit/ui-models/InspectorChoices.hpp"

#include <map>

namespace lumo {

namespace {
std::string named(const SpaceRow& row, bool twin) {
  return twin ? row.display + " (" + row.id + ")" : row.display;
}
}  // namespace

std::string InspectorChoices::railName(const std::vector<SpaceRow>& rows, const SpaceRow& row) {
  int uses = 0;
  // The row counts itself when it is in the list, so a twin starts at 2.
  for (const auto& other : rows) uses += other.display == row.display ? 1 : 0;
  return named(row, uses > 1);
}

std::vector<SpaceChoice> InspectorChoices::candidates(const std::vector<SpaceRow>& rows,
                                                      const std::string& excludedId) {
  std::map<std::string, int> uses;
  // Counts the excluded space too, so a title here matches railName() for the same rows.
  for (const auto& row : rows) ++uses[row.display];
  std::vector<SpaceChoice> choices;
  for (const auto& row : rows) {
    if (row.id == excludedId) continue;
    choices.push_back({named(row, uses[row.display] > 1), row.id});
  }
  return choices;
}

}  // namespace lumo
