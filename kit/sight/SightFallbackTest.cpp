#include "kit/sight/SightFallback.hpp"

#include <gtest/gtest.h>

#include "kit/base/Defaults.hpp"

namespace lumo {
namespace {

// Stands in for the screen: records each read and answers from a script.
class ScriptedCapture final : public SightCapturing {
 public:
  std::optional<std::string> text;
  std::vector<std::string> calls;
  std::vector<std::string>* journal = nullptr;

  std::optional<WindowRead> readWindowText(std::int32_t pid, std::size_t cap) override {
    record("text " + std::to_string(pid) + " cap=" + std::to_string(cap));
    if (!text) return std::nullopt;
    return WindowRead{7, *text};
  }
  std::optional<std::vector<std::string>> windowRows(std::int32_t pid,
                                                     const std::optional<std::string>& title,
                                                     std::size_t cap) override {
    record("rows " + std::to_string(pid) + " " + title.value_or("-") +
           " cap=" + std::to_string(cap));
    return std::vector<std::string>{"A  $1"};
  }

 private:
  void record(std::string call) {
    calls.push_back(call);
    if (journal) journal->push_back("capture " + call);
  }
};

struct Fixture {
  InMemoryDefaults defaults;
  std::shared_ptr<ScriptedCapture> capture = std::make_shared<ScriptedCapture>();
  std::vector<std::string> events;  // log lines and captures, in order
  SightFallback sight{capture, [this] { return SightConfig::fromDefaults(defaults); },
                      [this](std::string_view line) { events.push_back(std::string(line)); }};
  Fixture() { capture->journal = &events; }
};

TEST(SightConfig, ReadsOnlyAListOfTexts) {
  struct Case {
    const char* json;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {R"(["org.gnome.Calculator", "com.example.Sheet", "org.gnome.Calculator"])",
       {"org.gnome.Calculator", "com.example.Sheet"}},
      {R"([""])", {""}},
      {R"("org.gnome.Calculator")", {}},
      {R"([1])", {}},
      {R"(["a", 1])", {}},
      {R"({"a": true})", {}},
      {R"(null)", {}},
  };
  for (const auto& c : cases) {
    InMemoryDefaults defaults;
    defaults.set("lumo.sight.apps", Json::parse(c.json));
    EXPECT_EQ(SightConfig::fromDefaults(defaults).enabledBundleIDs, c.expected) << c.json;
  }
  EXPECT_TRUE(SightConfig::fromDefaults(InMemoryDefaults{}).enabledBundleIDs.empty());
}

TEST(SightFallback, LogsBeforeReadingAnEnabledApplication) {
  Fixture f;
  f.defaults.set("lumo.sight.apps", Json::parse(R"(["org.example.Sheet"])"));
  f.capture->text = std::nullopt;  // a failed read still leaves its line
  EXPECT_EQ(f.sight.focusedWindowText(42, "org.example.Sheet", 1500), std::nullopt);
  EXPECT_EQ(f.sight.focusedWindowRows(7, "org.example.Sheet", "Budget", 400),
            (std::vector<std::string>{"A  $1"}));
  EXPECT_EQ(f.events, (std::vector<std::string>{
                          "sight: text org.example.Sheet pid=42", "capture text 42 cap=1500",
                          "sight: rows org.example.Sheet pid=7", "capture rows 7 Budget cap=400"}));
}

TEST(SightFallback, AnUnlistedApplicationIsNeitherLoggedNorCaptured) {
  Fixture f;
  f.capture->text = "secret";
  f.defaults.set("lumo.sight.apps", Json::parse(R"(["org.example.Sheet"])"));
  EXPECT_EQ(f.sight.focusedWindowText(1, "org.example.sheet", 1500), std::nullopt);
  EXPECT_EQ(f.sight.focusedWindowText(1, "org.example.Other", 1500), std::nullopt);
  EXPECT_EQ(f.sight.focusedWindowRows(1, "", std::nullopt, 400), std::nullopt);
  f.defaults.set("lumo.sight.apps", Json::parse(R"("org.example.Other")"));
  EXPECT_EQ(f.sight.focusedWindowText(1, "org.example.Other", 1500), std::nullopt);
  EXPECT_TRUE(f.events.empty());

  // The list is read at every call: adding an id enables it from the next read.
  f.defaults.set("lumo.sight.apps", Json::parse(R"(["org.example.Other"])"));
  EXPECT_EQ(f.sight.focusedWindowText(1, "org.example.Other", 1500), "secret");
  EXPECT_EQ(f.events.size(), 2u);
}

TEST(SightFallback, ControlCharactersInTheIdKeepTheEntryOnOneLine) {
  Fixture f;
  const std::string id = "evil\tapp\nsight: text x pid=1\r\u0085\u2028é";
  f.defaults.set("lumo.sight.apps", Json::array({id}));
  f.sight.focusedWindowText(3, id, 1500);
  ASSERT_FALSE(f.events.empty());
  EXPECT_EQ(f.events.front(), "sight: text evil?app?sight: text x pid=1???é pid=3");
}

}  // namespace
}  // namespace lumo
