#include "kit/shell/CeremonySpaces.hpp"

#include "kit/base/Text.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

namespace {

CeremonySpaces::Named named(std::string_view name) {
  std::string display = text::trimWhitespace(name);
  std::string id = Workspace::slug(display);
  return {std::move(id), std::move(display)};
}

}  // namespace

std::variant<std::vector<CeremonySpaces::Named>, CeremonySpaces::Invalid> CeremonySpaces::resolve(
    std::string_view first, std::string_view second) {
  std::vector<Named> spaces = {named(first), named(second)};
  if (spaces[0].id.empty() || spaces[1].id.empty()) return Invalid::empty;
  if (spaces[0].id == spaces[1].id) return Invalid::collision;
  return spaces;
}

std::variant<std::vector<CeremonySpaces::Named>, CeremonySpaces::Invalid>
CeremonySpaces::resolveOptional(std::string_view first, std::string_view second) {
  std::vector<Named> spaces;
  for (std::string_view name : {first, second}) {
    Named space = named(name);
    if (!space.id.empty()) spaces.push_back(std::move(space));
  }
  if (spaces.size() == 2 && spaces[0].id == spaces[1].id) return Invalid::collision;
  return spaces;
}

std::string_view toString(CeremonySpaces::Invalid invalid) {
  return invalid == CeremonySpaces::Invalid::empty ? "empty" : "collision";
}

}  // namespace lumo
