#include "kit/sight/WindowChoice.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

std::optional<std::uint32_t> idOf(const std::optional<ListedWindow>& window) {
  if (!window) return std::nullopt;
  return window->id;
}

TEST(WindowChoice, TextTakesTheLargestFirstListed) {
  struct Case {
    const char* name;
    std::vector<ListedWindow> windows;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"largest", {{1, "a", 100, 100}, {2, "b", 300, 200}, {3, "c", 200, 200}}, 2},
      {"tie goes to the first listed", {{1, "a", 200, 100}, {2, "b", 100, 200}}, 1},
      {"too thin", {{1, "a", 1, 300}}, std::nullopt},
      {"too flat", {{1, "a", 300, 1}}, std::nullopt},
      {"empty", {{1, "a", 0, 0}}, std::nullopt},
      {"two by two", {{1, "a", 2, 2}}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idOf(WindowChoice::forText(c.windows)), c.expected) << c.name;
}

TEST(WindowChoice, RowsPreferTheExactTitle) {
  const std::vector<ListedWindow> windows = {{1, "Budget", 800, 600},
                                             {2, "Sheet 2", 200, 100},
                                             {3, std::nullopt, 100, 100},
                                             {4, "Sheet 2", 50, 50},
                                             {5, "Thin", 1, 50}};
  struct Case {
    std::optional<std::string> title;
    std::optional<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"Sheet 2", 2},    {"sheet 2", 1},         {"", 1},
      {std::nullopt, 1}, {"Nothing like it", 1}, {"Thin", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idOf(WindowChoice::forRows(windows, c.title)), c.expected) << c.title.value_or("-");
}

}  // namespace
}  // namespace lumo
