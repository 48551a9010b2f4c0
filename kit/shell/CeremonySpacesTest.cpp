#include "kit/shell/CeremonySpaces.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Named = CeremonySpaces::Named;
using Invalid = CeremonySpaces::Invalid;
using Result = std::variant<std::vector<Named>, Invalid>;

std::string show(const Result& r) {
  if (const auto* invalid = std::get_if<Invalid>(&r)) return std::string(toString(*invalid));
  std::string text = "[";
  for (const Named& n : std::get<std::vector<Named>>(r)) text += "(" + n.id + "|" + n.display + ")";
  return text + "]";
}

struct Case {
  std::string first, second;
  Result expected;
};

TEST(CeremonySpaces, StrictResolveNeedsTwoDistinctNames) {
  const std::vector<Case> cases = {
      {"Acme, Inc.", "Larkspur",
       std::vector<Named>{{"acme-inc", "Acme, Inc."}, {"larkspur", "Larkspur"}}},
      {"Acme", "", Invalid::empty},
      {"   ", "Larkspur", Invalid::empty},
      {"!!!", "Larkspur", Invalid::empty},
      {" Acme Co ", "acme-co", Invalid::collision},
      {"Vantry", "Vantry", Invalid::collision},
      {"\n\tQuillmar \n", "Vantry",
       std::vector<Named>{{"quillmar", "Quillmar"}, {"vantry", "Vantry"}}},
  };
  for (const auto& c : cases) {
    const Result got = CeremonySpaces::resolve(c.first, c.second);
    EXPECT_EQ(got, c.expected) << "'" << c.first << "', '" << c.second << "' gave " << show(got);
  }
}

TEST(CeremonySpaces, OptionalResolveDropsBlankAndSymbolOnlyNames) {
  const std::string longName(300, 'a');
  const std::vector<Case> cases = {
      {"", "", std::vector<Named>{}},
      {"  ", "\n", std::vector<Named>{}},
      {"", "Larkspur", std::vector<Named>{{"larkspur", "Larkspur"}}},
      {"!!!", "Larkspur", std::vector<Named>{{"larkspur", "Larkspur"}}},
      {"Larkspur", "/", std::vector<Named>{{"larkspur", "Larkspur"}}},
      {"..", std::string("a\0b", 3), std::vector<Named>{{"a-b", std::string("a\0b", 3)}}},
      {" Acme Co ", "acme-co", Invalid::collision},
      {"Vantry", "Vantry", Invalid::collision},
      {"Café Ünïcode", "שלום עולם",
       std::vector<Named>{{"café-ünïcode", "Café Ünïcode"}, {"שלום-עולם", "שלום עולם"}}},
      {"🚀", "Rocket 🚀 Labs", std::vector<Named>{{"rocket-labs", "Rocket 🚀 Labs"}}},
      {longName, "", std::vector<Named>{{longName, longName}}},
  };
  for (const auto& c : cases) {
    const Result got = CeremonySpaces::resolveOptional(c.first, c.second);
    EXPECT_EQ(got, c.expected) << "'" << c.first << "', '" << c.second << "' gave " << show(got);
  }
}

}  // namespace
}  // namespace lumo
