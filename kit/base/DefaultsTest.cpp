/*
 * Checks the settings store at two levels: the typed reads against the in-memory store, then the
 * JSON file store against real files in a temporary folder. The file tests compare exact bytes and
 * folder listings, so a change to the output format, the lock file's name or the name of a
 * set-aside copy shows up here. One store is often written through and the result read back
 * through a second store or straight from disk, which keeps cached values from hiding a write that
 * never landed. The last test does this across processes.
 */
#include "kit/base/Defaults.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {
namespace fs = std::filesystem;

// Every row reuses one store and one key, so the absent row has to remove the key rather than rely
// on a fresh store. The fallbacks are picked to stand out: with true as the Boolean fallback, the
// zero row shows that 0 is not converted to false.
TEST(Defaults, TypedReadsFallBackOnAbsentOrMistyped) {
  struct Case {
    const char* name;
    std::optional<Json> stored;
    bool boolean;          // fallback true
    std::int64_t integer;  // fallback -1
    double number;         // fallback -1.5
    std::string string;    // fallback "d"
  };
  // Integer reads accept a double only when it is a whole number in range: 3.0 reads 3, while 2.5
  // and 18446744073709551615 give the fallback -1. A number read takes all three. Strings are not
  // parsed, so "12" stays a string and both numeric reads fall back.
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
    // Works because no row stores the text "d"; a row that did would look absent here.
    EXPECT_EQ(defaults.optionalString("lumo.key").has_value(), c.string != "d") << c.name;
  }
}

TEST(Defaults, StringListsSkipOtherMembers) {
  InMemoryDefaults defaults;
  EXPECT_TRUE(defaults.strings("lumo.list").empty());
  defaults.set("lumo.list", Json::array({"a", 1, nullptr, "b"}));
  EXPECT_EQ(defaults.strings("lumo.list"), (std::vector<std::string>{"a", "b"}));
  // A bare string is a mistyped list, not a list of one.
  defaults.set("lumo.list", "a");
  EXPECT_TRUE(defaults.strings("lumo.list").empty());
}

TEST(JsonFileDefaults, PersistsEachChangeAtomically) {
  test::TempDir dir;
  // Neither config nor lumo exists yet, so the first set must also create the folders.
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
  // Pins the format: two-space indent, no newline at the end and no trace of the removed key.
  EXPECT_EQ(readFile(path), "{\n  \"lumo.enabled\": false,\n  \"lumo.name\": \"Ada\"\n}");
  JsonFileDefaults reopened(path);
  EXPECT_FALSE(reopened.boolean("lumo.enabled", true));
  EXPECT_EQ(reopened.string("lumo.name", ""), "Ada");
  EXPECT_EQ(reopened.value("lumo.gone"), std::nullopt);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path.parent_path()))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // A temporary file left behind by an atomic write would appear as a third name.
  EXPECT_EQ(names, (std::vector<std::string>{"settings.json", "settings.json.lock"}));
}

TEST(JsonFileDefaults, SetsAsideAnUndecodableFileBeforeWritingOverIt) {
  // Three ways to be undecodable: JSON cut short, valid JSON whose top level is not an object, and
  // a string holding a byte that is not valid UTF-8.
  for (const std::string& corrupt :
       {std::string("{\"lumo.a\": tru"), std::string("[1, 2]"), std::string("{\"a\": \"\xFF\"}")}) {
    test::TempDir dir;
    const fs::path path = dir / "settings.json";
    writeFileAtomically(path, corrupt);
    std::vector<std::string> lines;
    // The capture refers to lines, so lines is declared first and outlives it.
    ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });

    JsonFileDefaults defaults(path);
    EXPECT_TRUE(defaults.boolean("lumo.a", true)) << corrupt;
    EXPECT_EQ(readFile(path), corrupt) << "untouched until the first write";

    defaults.set("lumo.a", false);
    fs::path asideFile;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with("settings.json.corrupt-")) asideFile = e.path();
    }
    // An assertion, since the checks below need the name that was found.
    ASSERT_FALSE(asideFile.empty()) << corrupt;
    EXPECT_EQ(readFile(asideFile), corrupt);
    EXPECT_EQ(readFile(path), "{\n  \"lumo.a\": false\n}");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "lumo \u27EB settings: set aside undecodable settings.json as " +
                            asideFile.filename().string()),
              lines.end());

    defaults.set("lumo.b", true);  // later writes set nothing else aside
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 3)
        << "the file, its lock and the one copy set aside";
  }
}

TEST(JsonFileDefaults, ADocumentNestedTooDeepIsSetAsideNotFollowed) {
  test::TempDir dir;
  const fs::path path = dir / "settings.json";
  constexpr int kDepth = 100'000;
  // The brackets balance, so the text is well-formed and depth alone is the reason to refuse it.
  writeFileAtomically(path,
                      "{\"lumo.a\": " + std::string(kDepth, '[') + std::string(kDepth, ']') + "}");
  JsonFileDefaults defaults(path);
  EXPECT_EQ(defaults.value("lumo.a"), std::nullopt);
  defaults.set("lumo.b", true);
  EXPECT_EQ(readFile(path), "{\n  \"lumo.b\": true\n}");
  int asides = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    asides += e.path().filename().string().starts_with("settings.json.corrupt-");
  }
  EXPECT_EQ(asides, 1);
}

// Several processes each holding the file open: none loses another's keys, and each sees
// what the others (or an editor) wrote.
TEST(JsonFileDefaults, WritersInSeveralProcessesKeepEachOthersKeys) {
  test::TempDir dir;
  const fs::path path = dir / "settings.json";
  constexpr int kProcesses = 4;
  const int kKeys = test::soakRounds(25);
  // Made before any child writes, so the keys it reports later must come from reading the file
  // again.
  JsonFileDefaults watcher(path);
  EXPECT_TRUE(test::holdsInChildren(kProcesses, [&](int p) {
    // Each child works through its own store, leaving the file and its lock as the only meeting
    // point. Child 2 writes lumo.2.7 = 7, so no two children touch the same key and a missing one
    // means a lost update.
    JsonFileDefaults defaults(path);
    for (int k = 0; k < kKeys; ++k) {
      defaults.set("lumo." + std::to_string(p) + "." + std::to_string(k), k);
    }
    return true;
  }));
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "lumo." + std::to_string(p) + "." + std::to_string(k);
      // The fallback -1 is never a stored value, so a lost key cannot pass as a match.
      EXPECT_EQ(watcher.integer(key, -1), k) << key;
    }
  }
  // Replaces the whole file without going through a store or the lock, as an editor would. The
  // watcher must drop its earlier values, not merge the new ones into them, hence the absent
  // lumo.0.0 below.
  writeFileAtomically(path, "{\"lumo.edited\": \"by hand\"}");
  EXPECT_EQ(watcher.string("lumo.edited", ""), "by hand");
  EXPECT_EQ(watcher.value("lumo.0.0"), std::nullopt);
}

}  // namespace
}  // namespace lumo
