#include "kit/catch/flow/SheetReply.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(SheetReply, ReadsTheGridAsTheOperatorSeesIt) {
  const Json reply = {{"title", "t.ods"},
                      {"url", "file:///t.ods"},
                      {"origin_row", 5000000000},  // past 32 bits: kept whole
                      {"origin_column", 2},
                      {"values", {{"Rent", 1234.56, 45354}, {"x\xFFy", nullptr, 13700}}},
                      {"formulas", {{"Rent", "1234.56", "45354"}, {"x", "", "=A1"}}},
                      {"shown", {{"Rent", "1.234,56", "2024-03-03"}, {"", "", "###"}}}};
  const auto grid = SheetReply::grid(reply);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cells, (std::vector<std::vector<std::string>>{{"Rent", "1234.56", "2024-03-03"},
                                                                {"x\uFFFDy", "", "13700"}}));
  EXPECT_EQ(grid->originRow, 5000000000);
  EXPECT_EQ(grid->originColumn, 2);
  EXPECT_EQ(grid->title, "t.ods");
  // Missing keys read as their defaults.
  EXPECT_EQ(SheetReply::grid({{"values", Json::array()}}), SheetGrid{});
}

// Replies the fuzz target feeds: a mistyped key threw out of the decoder, and an origin
// past an int's range was undefined behaviour. Each is an unreadable reply.
TEST(SheetReply, AMistypedReplyIsUnreadable) {
  const Json values = {{"Rent", 1200}};
  const Json cases[] = {
      {{"values", values}, {"title", 1}},
      {{"values", values}, {"url", false}},
      {{"values", values}, {"origin_row", "3"}},
      {{"values", values}, {"origin_column", Json::array()}},
      {{"values", values}, {"origin_row", 1e300}},
      {{"values", values}, {"origin_column", 2.5}},
      {{"values", values}, {"origin_row", -1}},
      {{"values", "Rent"}},
      {{"title", "t.ods"}},
      Json::array(),
  };
  for (const auto& reply : cases) EXPECT_EQ(SheetReply::grid(reply), std::nullopt) << reply.dump();
}

}  // namespace
}  // namespace lumo
