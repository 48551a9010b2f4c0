#include "kit/perception/DayRenderer.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

Observation run(std::string at, std::string until, std::optional<std::string> space,
                std::optional<std::string> title = std::nullopt,
                std::optional<std::string> text = std::nullopt) {
  return {std::move(at), std::move(until), std::move(space), "com.apple.mail",
          "Mail",        std::move(title), std::move(text),  1};
}

std::string display(const std::string& id) { return "<" + id + ">"; }

TEST(DayRenderer, HhmmShowsTheStoredWallTime) {
  struct Case {
    std::string stamp, hhmm;
  };
  const std::vector<Case> cases = {
      {"2026-07-01T09:05:00Z", "09:05"},
      {"2026-07-01T09:05", "09:05"},     // 16 characters
      {"2026-07-01T09:0", "--:--"},      // 15 characters
      {"2026-07-01 09:05:00", "--:--"},  // no "T"
      {"2026-07-01-09-05T", ""},         // nothing after the "T"
      {"", "--:--"},
  };
  for (const auto& c : cases) EXPECT_EQ(DayRenderer::hhmm(c.stamp), c.hhmm) << c.stamp;
}

TEST(DayRenderer, MinutesBetweenTruncatesTowardZero) {
  EXPECT_EQ(DayRenderer::minutesBetween("2026-07-01T09:00:00Z", "2026-07-01T09:20:59Z"), 20);
  EXPECT_EQ(DayRenderer::minutesBetween("2026-07-01T09:20:59Z", "2026-07-01T09:00:00Z"), -20);
  EXPECT_EQ(DayRenderer::minutesBetween("2026-07-01T09:00:00Z", "garbage"), std::nullopt);
  // The journal's stamps have whole seconds; one with a fraction shows no gap at all.
  EXPECT_EQ(DayRenderer::minutesBetween("2026-07-01T09:00:00.5Z", "2026-07-01T09:30:00Z"),
            std::nullopt);
}

TEST(DayRenderer, AnEmptyDaySendsTheOperatorToTheCommand) {
  EXPECT_EQ(DayRenderer::render({}, "2026-07-01", display),
            "# Lumo — your day · 2026-07-01\n\nNothing captured yet. Launch LumoApp and work as "
            "usual; check back with `lumo day`.");
}

TEST(DayRenderer, RendersRunsGapsAndTheSummary) {
  const std::vector<Observation> day = {
      run("2026-07-01T09:00:00Z", "2026-07-01T09:10:00Z", "acme", "Inbox", "one\ntwo"),
      run("2026-07-01T09:29:00Z", "2026-07-01T09:30:00Z", std::nullopt),
      run("2026-07-01T09:50:00Z", "2026-07-01T09:55:00Z", "acme", "Q3 plan"),
  };
  EXPECT_EQ(DayRenderer::render(day, "2026-07-01", display),
            "# Lumo — your day · 2026-07-01\n"
            "\n09:00–09:10 ✎ <acme> · Mail · \"Inbox\"  ⟶ one two"
            "\n09:29–09:30 · ?? unknown context · Mail"
            "\n   —— 20m untracked ——\n"
            "\n09:50–09:55 ◐ <acme> · Mail · \"Q3 plan\""
            "\n\n─ 1 context · 2/3 filed (67%) · 1 unresolved\n");
}

TEST(DayRenderer, GapDurationsAndFiledPercentages) {
  struct Case {
    std::string secondStart;
    std::string gapLine;  // empty: none
  };
  const std::vector<Case> cases = {
      {"2026-07-01T09:19:00Z", ""},
      {"2026-07-01T09:20:00Z", "   —— 20m untracked ——"},
      {"2026-07-01T11:00:00Z", "   —— 2h untracked ——"},
      {"2026-07-01T11:05:00Z", "   —— 2h5m untracked ——"},
      {"2026-07-01T08:00:00Z", ""},  // overlap
      {"not a time stamp 123", ""},
  };
  for (const auto& c : cases) {
    const auto text = DayRenderer::render({run("2026-07-01T08:30:00Z", "2026-07-01T09:00:00Z", "a"),
                                           run(c.secondStart, "2026-07-01T12:00:00Z", "b")},
                                          "d", display);
    EXPECT_EQ(text.find("untracked") != std::string::npos, !c.gapLine.empty()) << c.secondStart;
    if (!c.gapLine.empty()) {
      EXPECT_NE(text.find("\n" + c.gapLine + "\n"), std::string::npos) << c.secondStart;
    }
  }

  std::vector<Observation> eight(8,
                                 run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", std::nullopt));
  eight[0].space = "a";
  EXPECT_NE(DayRenderer::render(eight, "d", display)
                .find("─ 1 context · 1/8 filed (13%) · 7 unresolved\n"),
            std::string::npos);
  const auto allFiled =
      DayRenderer::render({run("2026-07-01T09:00:00Z", "2026-07-01T09:01:00Z", "a"),
                           run("2026-07-01T09:02:00Z", "2026-07-01T09:03:00Z", "b")},
                          "d", display);
  EXPECT_TRUE(allFiled.ends_with("─ 2 contexts · 2/2 filed (100%)\n")) << allFiled;
  EXPECT_TRUE(DayRenderer::render({run("x", "y", std::nullopt)}, "d", display)
                  .ends_with("─ 0 contexts · 0/1 filed (0%) · 1 unresolved\n"));
}

}  // namespace
}  // namespace lumo
