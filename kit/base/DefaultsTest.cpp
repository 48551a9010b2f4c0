#include "kit/base/Defaults.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {
namespace fs = std::filesystem;

TEST(Defaults, TypedReadsFallBackOnAbsentOrMistyped) {
  struct Case {
    const char* name;
    std::optional<Json> stored;
    bool boolean;          // fallback true
    std::int64_t integer;  // fallback -1
    double number;         // fallback -1.5
    std::string string;    // fallback "d"
  };
  const std::vector<Case> cases = {
      {"absent", std::nullopt, true, -1, -1.5, "d"},
      {"false", Json(false), false, -1, -1.5, "d"},
      {"true", Json(true), true, -1, -1.5, "d"},
      {"zero", Json(0), true, 0, 0.0, "d"},
      {"one", Json(1), true, 1, 1.0, "d"},
      {"negative", Json(-42), true, -42, -42.0, "d"},
      {"integral double", Json(3.0), true, 3, 3.0, "d"},
      {"fraction", Json(2.5), true, -1, 2.5, "d"},
      {"huge unsigned", Json(18446744073709551615ull), true, -1, 18446744073709551615.0, "d"},
      {"string true", Json("true"), true, -1, -1.5, "true"},
      {"string number", Json("12"), true, -1, -1.5, "12"},
      {"null", Json(nullptr), true, -1, -1.5, "d"},
      {"array", Json::array({true}), true, -1, -1.5, "d"},
  };
  InMemoryDefaults defaults;
  for (const auto& c : cases) {
    if (c.stored) {
      defaults.set("lumo.key", *c.stored);
    } else {
      defaults.remove("lumo.key");
    }
    EXPECT_EQ(defaults.boolean("lumo.key", true), c.boolean) << c.name;
    EXPECT_EQ(defaults.integer("lumo.key", -1), c.integer) << c.name;
    EXPECT_EQ(defaults.number("lumo.key", -1.5), c.number) << c.name;
    EXPECT_EQ(defaults.string("lumo.key", "d"), c.string) << c.name;
    EXPECT_EQ(defaults.optionalString("lumo.key").has_value(), c.string != "d") << c.name;
  }
}

TEST(Defaults, StringListsSkipOtherMembers) {
  InMemoryDefaults defaults;
  EXPECT_TRUE(defaults.strings("lumo.list").empty());
  defaults.set("lumo.list", Json::array({"a", 1, nullptr, "b"}));
  EXPECT_EQ(defaults.strings("lumo.list"), (std::vector<std::string>{"a", "b"}));
  defaults.set("lumo.list", "a");
  EXPECT_TRUE(defaults.strings("lumo.list").empty());
}

TEST(JsonFileDefaults, PersistsEachChangeAtomically) {
  test::TempDir dir;
  const fs::path path = dir / "config/lumo/settings.json";
  {
    JsonFileDefaults defaults(path);
    EXPECT_TRUE(defaults.boolean("lumo.enabled", true));
    EXPECT_FALSE(fs::exists(path));  // reading alone writes nothing
    defaults.set("lumo.enabled", false);
    defaults.set("lumo.name", "Ada");
    defaults.set("lumo.gone", 1);
    defaults.remove("lumo.gone");
  }
  EXPECT_EQ(readFile(path), "{\n  \"lumo.enabled\": false,\n  \"lumo.name\": \"Ada\"\n}");
  JsonFileDefaults reopened(path);
  EXPECT_FALSE(reopened.boolean("lumo.enabled", true));
  EXPECT_EQ(reopened.string("lumo.name", ""), "Ada");
  EXPECT_EQ(reopened.value("lumo.gone"), std::nullopt);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path.parent_path()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST(JsonFileDefaults, SetsAsideAnUndecodableFileBeforeWritingOverIt) {
  for (const std::string& corrupt :
       {std::string("{\"lumo.a\": tru"), std::string("[1, 2]"), std::string("{\"a\": \"\xFF\"}")}) {
    test::TempDir dir;
    const fs::path path = dir / "settings.json";
    writeFileAtomically(path, corrupt);
    std::vector<std::string> lines;
    ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });

    JsonFileDefaults defaults(path);
    EXPECT_TRUE(defaults.boolean("lumo.a", true)) << corrupt;
    EXPECT_EQ(readFile(path), corrupt) << "untouched until the first write";

    defaults.set("lumo.a", false);
    fs::path asideFile;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path() != path) asideFile = e.path();
    }
    ASSERT_FALSE(asideFile.empty()) << corrupt;
    EXPECT_TRUE(asideFile.filename().string().starts_with("settings.json.corrupt-"));
    EXPECT_EQ(readFile(asideFile), corrupt);
    EXPECT_EQ(readFile(path), "{\n  \"lumo.a\": false\n}");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "lumo \u27EB settings: set aside undecodable settings.json as " +
                            asideFile.filename().string()),
              lines.end());

    defaults.set("lumo.b", true);  // later writes set nothing else aside
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
  }
}

}  // namespace
}  // namespace lumo
