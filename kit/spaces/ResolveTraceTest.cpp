#include "kit/spaces/ResolveTrace.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

ResolveTrace switchTrace() {
  ResolveTrace t;
  t.at = "2026-07-06T09:00:00Z";
  t.app = "org.mozilla.firefox";
  t.title = "Acme roadmap";
  t.domain = "acme.com";
  t.scores = {{"acme", 1.1, {{"domain", "acme.com", 1.0}, {"title", "roadmap", 0.65}}},
              {"globex", 0.65, {{"title", "Roadmap", 0.65}}}};
  t.outcome = "switch";
  t.chosen = "acme";
  t.confidence = 1.1;
  t.note = "beat globex=0.65";
  return t;
}

TEST(ResolveTrace, EncodesSortedCompactAndReadsBack) {
  ResolveTrace bare;
  bare.at = "2026-07-06T09:00:00Z";
  bare.app = "x";
  bare.outcome = "cold";
  EXPECT_EQ(toCompactJson(Json(bare)),
            R"({"app":"x","at":"2026-07-06T09:00:00Z","outcome":"cold","scores":[]})");
  EXPECT_EQ(Json::parse(toCompactJson(Json(bare))).get<ResolveTrace>(), bare);

  const auto full = switchTrace();
  const std::string line = toCompactJson(Json(full));
  EXPECT_EQ(line.substr(0, 60), R"({"app":"org.mozilla.firefox","at":"2026-07-06T09:00:00Z","ch)");
  EXPECT_NE(line.find(R"({"reasons":[{"signal":"domain","token":"acme.com","value":1.0})"),
            std::string::npos);
  EXPECT_EQ(Json::parse(line).get<ResolveTrace>(), full);
}

TEST(ResolveTrace, DecodingNeedsTheRequiredKeys) {
  const std::vector<std::pair<std::string, bool>> lines = {
      {R"({"app":"x","at":"","outcome":"cold","scores":[],"title":null,"note":null})", true},
      {R"({"app":"x","at":"","scores":[]})", false},
      {R"({"app":"x","at":"","outcome":"cold"})", false},
      {R"({"app":"x","at":"","outcome":"cold","scores":[{"spaceID":"a","score":1}]})", false},
      {R"({"app":"x","at":"","outcome":"cold","scores":[],"confidence":"high"})", false},
      {R"([1,2])", false},
  };
  for (const auto& [line, decodes] : lines) {
    bool ok = true;
    try {
      (void)Json::parse(line).get<ResolveTrace>();
    } catch (const std::exception&) {
      ok = false;
    }
    EXPECT_EQ(ok, decodes) << line;
  }
}

TEST(ResolveTrace, OneLineSummary) {
  ResolveTrace t;
  t.at = "T";
  t.app = "app";
  t.outcome = "cold";
  const std::string forty(40, 'x');
  struct Case {
    std::optional<std::string> title, domain, path;
    std::string label;
  };
  const std::vector<Case> labels = {
      {forty + "y", std::nullopt, std::nullopt, std::string(39, 'x') + "…"},
      {forty, std::nullopt, std::nullopt, forty},
      {"short", "d.com", std::nullopt, "short" + std::string(35, ' ')},
      {"", "d.com", std::nullopt, std::string(40, ' ')},
      {std::nullopt, "d.com", "/p", "d.com" + std::string(35, ' ')},
      {std::nullopt, std::nullopt, "/p", "/p" + std::string(38, ' ')},
      {std::nullopt, std::nullopt, std::nullopt, "(no title)" + std::string(30, ' ')},
      {"ñandú ☕ " + std::string(36, 'z'), std::nullopt, std::nullopt,
       "ñandú ☕ " + std::string(31, 'z') + "…"},
      {"Inbox\nlumo ⟫ forged", std::nullopt, std::nullopt,
       "Inbox lumo ⟫ forged" + std::string(21, ' ')},
  };
  for (const auto& c : labels) {
    t.title = c.title;
    t.domain = c.domain;
    t.path = c.path;
    EXPECT_EQ(t.oneLine(), "T  [app] " + c.label + "  no matches  · neutral") << c.label;
  }

  t.title = "t";
  const std::string label = "t" + std::string(39, ' ');
  t.scores = {{"a", 1.1, {}}, {"b", 0.9, {}}, {"c", 0.655, {}}, {"d", 0.5, {}}, {"e", 0.4, {}}};
  struct Decision {
    std::string outcome;
    std::optional<std::string> chosen;
    std::optional<double> confidence;
    std::optional<std::string> note;
    std::string text;
  };
  const std::vector<Decision> decisions = {
      {"switch", "a", 1.1, std::nullopt, "→ a (1.10)"},
      {"switch", std::nullopt, std::nullopt, std::nullopt, "→ ? (0.00)"},
      {"stay", "a", std::nullopt, "already in a", "= a"},
      {"stay", std::nullopt, std::nullopt, std::nullopt, "= —"},
      {"ambiguous", std::nullopt, std::nullopt, "too close", "? too close"},
      {"ambiguous", std::nullopt, std::nullopt, std::nullopt, "? ambiguous"},
      {"suppressed", std::nullopt, std::nullopt, "blocked app", "✕ blocked app"},
      {"cold", std::nullopt, std::nullopt, "no space matched any signal", "· neutral"},
      {"whatever", std::nullopt, std::nullopt, std::nullopt, "· neutral"},
  };
  for (const auto& d : decisions) {
    t.outcome = d.outcome;
    t.chosen = d.chosen;
    t.confidence = d.confidence;
    t.note = d.note;
    EXPECT_EQ(t.oneLine(), "T  [app] " + label + "  a=1.10 b=0.90 c=0.66  " + d.text) << d.text;
  }
}

TEST(ResolveTrace, DetailedRendering) {
  EXPECT_EQ(switchTrace().detailed(),
            "2026-07-06T09:00:00Z  SWITCH → acme\n"
            "  app:   org.mozilla.firefox\n"
            "  title: Acme roadmap\n"
            "  domain:acme.com\n"
            "  scores:\n"
            "    1.10  acme   [domain:acme.com=1.00, title:roadmap=0.65]\n"
            "    0.65  globex   [title:Roadmap=0.65]\n"
            "  note:  beat globex=0.65\n");
  ResolveTrace cold;
  cold.at = "T";
  cold.app = "a";
  cold.path = "/p";
  cold.outcome = "cold";
  EXPECT_EQ(cold.detailed(),
            "T  NEUTRAL \n  app:   a\n  path:  /p\n  scores: (nothing matched any space)\n");
}

TEST(TraceLog, AppendsLinesAndReadsTheTail) {
  test::TempDir dir;
  const TraceLog log(Workspace(dir.path()));
  EXPECT_TRUE(log.tail(5).empty());

  auto first = switchTrace();
  log.append(first);
  EXPECT_EQ(readFile(dir / "agent/trace.jsonl"), toCompactJson(Json(first)) + "\n");

  auto second = first;
  second.at = "2026-07-06T09:00:20Z";
  auto third = first;
  third.at = "2026-07-06T09:00:40Z";
  log.append(second);
  log.append(third);
  EXPECT_EQ(log.tail(5), (std::vector<ResolveTrace>{first, second, third}));
  EXPECT_EQ(log.tail(2), (std::vector<ResolveTrace>{second, third}));
  EXPECT_TRUE(log.tail(0).empty());
  EXPECT_TRUE(log.tail(-3).empty());

  // A torn last line: the next append starts on a line of its own, and tail skips it.
  {
    std::string bytes = readFile(dir / "agent/trace.jsonl").value() + R"({"app":"x","at":)";
    writeFileAtomically(dir / "agent/trace.jsonl", bytes);
  }
  EXPECT_EQ(log.tail(2), (std::vector<ResolveTrace>{third}));
  log.append(first);
  EXPECT_EQ(log.tail(2), (std::vector<ResolveTrace>{first}));
  EXPECT_EQ(log.tail(10).size(), 4u);
}

TEST(TraceLog, WritersInTwoProcessesLoseNoLine) {
  test::TempDir dir;
  const TraceLog log(dir.path() / "agent" / "trace.jsonl");
  const int kLines = test::soakRounds(200);
  auto writeAll = [&](const std::string& app) {
    for (int i = 0; i < kLines; ++i) {
      auto t = switchTrace();
      t.app = app;
      log.append(t);
    }
  };
  test::Children child(1, [&](int) {
    writeAll("child");
    return true;
  });
  writeAll("parent");
  EXPECT_TRUE(child.succeeded());
  const auto traces = log.tail(10 * kLines);
  EXPECT_EQ(traces.size(), static_cast<std::size_t>(2 * kLines));
}

TEST(TraceLog, AStrayByteInATitleStillLeavesALine) {
  test::TempDir dir;
  const TraceLog log(Workspace(dir.path()));
  auto t = switchTrace();
  t.title = std::string("Budget \xFF Q3");
  log.append(t);
  const auto back = log.tail(1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].title, "Budget \uFFFD Q3");
}

TEST(TraceLog, ALogThatIsNotAFileIsLeftAlone) {
  // Appends run on the perception loop for every frame: a FIFO where the log should be
  // must not fill up and then block the loop, nor a device swallow the lines.
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "agent");
  const auto fifo = dir.path() / "agent/trace.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const TraceLog log(Workspace(dir.path()));
  for (int i = 0; i < 2000; ++i) log.append(switchTrace());  // well past a pipe's buffer
  EXPECT_TRUE(log.tail(5).empty());
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  const TraceLog device(std::filesystem::path("/dev/zero"));
  EXPECT_TRUE(device.tail(1).empty());
}

TEST(TraceLog, AnUnwritableLogIsSilent) {
  test::TempDir dir;
  writeFileAtomically(dir / "agent", "a file where the folder should be");
  const TraceLog log(Workspace(dir.path()));
  log.append(switchTrace());
  EXPECT_TRUE(log.tail(1).empty());
  EXPECT_EQ(readFile(dir / "agent"), "a file where the folder should be");
}

}  // namespace
}  // namespace lumo
