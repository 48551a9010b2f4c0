/*
 * Checks the stored choice of what is never watched, from switches in memory to the file on disk.
 * The plain tests build a configuration, change its switches or hand-blocked applications, and
 * inspect the result or the policy widened from a small base. The SealedSetFiles tests write,
 * damage or replace the stored file in a temporary folder, then call load or save on it. Through
 * both runs one rule: when a switch is absent or the file cannot be decoded, the outcome is the
 * sealed one.
 */
#include "kit/guards/SealedSetConfig.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/base/test/Watchdog.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class SealedSetFiles : public testing::Test {
 protected:
  // Matches on the prefix alone, so the stamp after it can be anything. The order of directory
  // entries is unspecified, so callers check the count before they index.
  std::vector<fs::path> corruptCopies() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename().string().starts_with("sealed-set.json.corrupt-")) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  test::TempDir temp_;
  // Initialised from temp_, so it must stay declared after it: members are built in declaration
  // order.
  const fs::path dir_ = temp_.path();
};

// Without a title, the bundle id is the only input a caller varies, so a block can then be put
// down to the id.
SignalFrame frame(std::string bundleID, std::optional<std::string> title = std::nullopt) {
  SignalFrame f;
  f.appBundleID = std::move(bundleID);
  f.appName = "App";
  f.windowTitle = std::move(title);
  return f;
}

std::vector<std::string> ids(const std::vector<SealedCategory>& categories) {
  std::vector<std::string> out;
  for (const auto& c : categories) out.push_back(c.id);
  return out;
}

TEST(SealedSetConfig, DefaultSealsEverySixCategoriesInCardOrder) {
  const std::vector<std::string> expected = {"password-managers", "banking",    "health",
                                             "private-windows",   "two-factor", "crypto-wallets"};
  EXPECT_EQ(ids(SealedSetConfig::categories()), expected);
  const auto config = SealedSetConfig::defaultOn();
  EXPECT_TRUE(config.customBlockedBundleIDs.empty());
  // Six entries, together with all six expected ids found below, leave no room for an extra
  // switch.
  ASSERT_EQ(config.enabledCategories.size(), 6u);
  for (const auto& id : expected) EXPECT_EQ(config.enabledCategories.at(id), true) << id;
}

TEST(SealedSetConfig, OnlyAnExplicitFalseSwitchesACategoryOff) {
  SealedSetConfig config{{}, {}};
  EXPECT_TRUE(config.isEnabled("banking")) << "an empty map means every category on";
  config.setEnabled("banking", false);
  // An id outside the table is stored like any other, and the cases below expect its false to be
  // read back.
  config.setEnabled("no-such-category", false);
  config.setEnabled("health", true);
  struct Case {
    std::string id;
    bool on;
  };
  // Covers a stored false, a stored true and an absent id. The two ids that name no category show
  // that the answer comes from the map, not from the category table.
  for (const auto& c : std::vector<Case>{{"banking", false},
                                         {"health", true},
                                         {"crypto-wallets", true},
                                         {"no-such-category", false},
                                         {"never-stored", true}}) {
    EXPECT_EQ(config.isEnabled(c.id), c.on) << c.id;
  }
}

TEST(SealedSetConfig, AddBlockedAppTrimsAndKeepsEachIdOnce) {
  SealedSetConfig config{{}, {}};
  // Seven inputs leave three entries: the first is trimmed, the second then repeats it, the three
  // blank ones are dropped, and the upper-case spelling counts as a different id because
  // comparison is exact.
  for (const char* input : {"  org.example.Vault\n", "org.example.Vault", "   ", "\t\n", "",
                            "ORG.EXAMPLE.VAULT", "keepassxc"}) {
    config.addBlockedApp(input);
  }
  EXPECT_EQ(config.customBlockedBundleIDs,
            (std::vector<std::string>{"org.example.Vault", "ORG.EXAMPLE.VAULT", "keepassxc"}));
}

TEST(SealedSetConfig, RemoveBlockedAppRemovesEveryExactCopyOnly) {
  // Filling the list directly bypasses the duplicate check in addBlockedApp, which is how "a.b"
  // can be present twice.
  SealedSetConfig config{{}, {"a.b", "c.d", "a.b", "e.f"}};
  // The argument is not trimmed, so the padded id equals no entry and the list must stay as it
  // was.
  config.removeBlockedApp(" a.b ");
  EXPECT_EQ(config.customBlockedBundleIDs, (std::vector<std::string>{"a.b", "c.d", "a.b", "e.f"}));
  config.removeBlockedApp("a.b");
  EXPECT_EQ(config.customBlockedBundleIDs, (std::vector<std::string>{"c.d", "e.f"}));
}

TEST(SealedSetConfig, PerceptionPolicyKeepsBaseKeywordsFirstAndAddsEachOnce) {
  const PerceptionPolicy base{{"com.base.app"}, {"secret", "password"}};
  const auto widened = SealedSetConfig::defaultOn().perceptionPolicy(base);
  const std::vector<std::string> expectedStart = {
      "secret",         "password",         "passwd",        "bank",      "iban",
      "routing number", "account number",   "health record", "patient",   "medical record",
      "prescription",   "private browsing", "incognito",     "(private)", "2fa"};
  // The std::equal call below reads as many elements from the widened list as expectedStart holds,
  // so a shorter list has to stop the test here.
  ASSERT_GE(widened.sensitiveTitleKeywords.size(), expectedStart.size());
  EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(),
                         widened.sensitiveTitleKeywords.begin()))
      << testing::PrintToString(widened.sensitiveTitleKeywords);
  EXPECT_EQ(std::count(widened.sensitiveTitleKeywords.begin(), widened.sensitiveTitleKeywords.end(),
                       "password"),
            1);
  // The prefix check covers the first fifteen keywords only; this one pins the far end, where the
  // last category in table order adds its own.
  EXPECT_EQ(widened.sensitiveTitleKeywords.back(), "wallet passphrase");
  EXPECT_TRUE(widened.blockedBundleIDs.contains("com.base.app"));
}

TEST(SealedSetConfig, PerceptionPolicyBlocksMacAndLinuxIdsOfEnabledCategories) {
  // The base is empty, so whatever is blocked below comes from the categories.
  const auto policy = SealedSetConfig::defaultOn().perceptionPolicy(PerceptionPolicy{{}, {}});
  for (const char* id : {"com.bitwarden.desktop", "bitwarden", "org.keepassxc.KeePassXC",
                         "1password", "com.agilebits.onepassword8", "com.ledger.live",
                         "ledger-live-desktop", "exodus", "electrum", "com.apple.SecurityAgent"}) {
    EXPECT_TRUE(policy.classify(frame(id)).isBlocked()) << id;
  }
  // The counter-case: a policy that blocked everything would pass the loop above but fail here.
  EXPECT_FALSE(policy.classify(frame("org.mozilla.firefox", "Inbox")).isBlocked());
}

TEST(SealedSetConfig, SwitchingACategoryOffKeepsWhatTheBaseBlocksItself) {
  SealedSetConfig config = SealedSetConfig::defaultOn();
  config.setEnabled("password-managers", false);
  config.addBlockedApp("org.example.Vault");
  // The base itself names one application and one keyword, which must outlast switching
  // password-managers off.
  const PerceptionPolicy base{{"com.bitwarden.desktop"}, {"password"}};
  const auto widened = config.perceptionPolicy(base);
  EXPECT_TRUE(widened.blockedBundleIDs.contains("com.bitwarden.desktop"));
  EXPECT_TRUE(widened.blockedBundleIDs.contains("org.example.Vault"));
  // With every category on, "bitwarden" and "org.keepassxc.KeePassXC" are blocked, as the previous
  // test shows, so their absence here is the work of the switch.
  for (const char* id : {"com.lastpass.LastPass", "bitwarden", "org.keepassxc.KeePassXC"}) {
    EXPECT_FALSE(widened.blockedBundleIDs.contains(id)) << id;
  }
  const auto& kw = widened.sensitiveTitleKeywords;
  EXPECT_EQ(std::find(kw.begin(), kw.end(), "passwd"), kw.end());
  EXPECT_NE(std::find(kw.begin(), kw.end(), "password"), kw.end());
}

TEST(SealedSetConfig, AnEmptyMapWidensLikeEveryCategoryOn) {
  const PerceptionPolicy base{{}, {}};
  // Policies are compared because the configurations differ: one map is empty, the other holds six
  // entries. The extra parentheses keep the comma inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ((SealedSetConfig{{}, {}}.perceptionPolicy(base)),
            SealedSetConfig::defaultOn().perceptionPolicy(base));
}

TEST_F(SealedSetFiles, SaveThenLoadGivesAnEqualConfigurationInSortedPrettyForm) {
  SealedSetConfig config = SealedSetConfig::defaultOn();
  config.setEnabled("health", false);
  // Names no category, yet has to survive the round trip for the equality below to hold.
  config.setEnabled("retired-category", true);
  // Added in reverse alphabetical order, so that sorting the list on save would show.
  config.addBlockedApp("org.example.Zeta");
  config.addBlockedApp("org.example.Alpha");
  ASSERT_TRUE(config.save(dir_));
  EXPECT_EQ(SealedSetConfig::load(dir_), config);

  // If the read fails, the empty text makes both searches below return npos, and npos < npos is
  // false, so the test cannot pass without data.
  const auto bytes = readFile(SealedSetConfig::url(dir_)).value_or("");
  EXPECT_LT(bytes.find("\"customBlockedBundleIDs\""), bytes.find("\"enabledCategories\""));
  EXPECT_LT(bytes.find("org.example.Zeta"), bytes.find("org.example.Alpha"))
      << "hand-blocked ids keep the order they were added in";
  EXPECT_NE(bytes.find('\n'), std::string::npos) << "pretty-printed";
}

TEST_F(SealedSetFiles, AnythingButBothWellTypedKeysLoadsAsDefaultOn) {
  // In turn: text that does not parse, top-level values that are not objects, one key missing, a
  // value of the wrong type, and bytes that are not JSON. The bodies that set "banking" to false
  // matter most: keeping the readable half would unseal a category.
  const std::vector<std::string> bodies = {
      "",
      "{",
      "[]",
      "null",
      R"({"enabledCategories":{"banking":false}})",
      R"({"customBlockedBundleIDs":["a.b"]})",
      R"({"customBlockedBundleIDs":"a.b","enabledCategories":{}})",
      R"({"customBlockedBundleIDs":[1],"enabledCategories":{}})",
      R"({"customBlockedBundleIDs":[],"enabledCategories":{"banking":"false"}})",
      R"({"customBlockedBundleIDs":[],"enabledCategories":[]})",
      "\xff\xfe{}",
  };
  for (const auto& body : bodies) {
    writeFileAtomically(SealedSetConfig::url(dir_), body);
    EXPECT_EQ(SealedSetConfig::load(dir_), SealedSetConfig::defaultOn()) << body;
  }
  fs::remove(SealedSetConfig::url(dir_));
  EXPECT_EQ(SealedSetConfig::load(dir_), SealedSetConfig::defaultOn()) << "missing file";
  // Here the folder itself is absent, not just the file.
  EXPECT_EQ(SealedSetConfig::load(dir_ / "missing"), SealedSetConfig::defaultOn());
}

TEST_F(SealedSetFiles, AFifoOrDeviceInPlaceOfTheFileLoadsAsDefaultOn) {
  const fs::path file = SealedSetConfig::url(dir_);
  // Opening a FIFO to read normally blocks until a writer appears, and none ever does here, so a
  // plain open would hang.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Load and comparison sit in one callable so that both run under finishesInAChild, and a hang
  // becomes a failed expectation.
  const auto loadsDefaultOn = [&] {
    return SealedSetConfig::load(dir_) == SealedSetConfig::defaultOn();
  };
  EXPECT_TRUE(test::finishesInAChild(loadsDefaultOn)) << "a FIFO";
  // A symbolic link cannot be created over an existing name, so the FIFO goes first.
  fs::remove(file);
  // Reading this device never reaches an end of file, so a loader that reads until the end would
  // not return.
  fs::create_symlink("/dev/zero", file);
  EXPECT_TRUE(test::finishesInAChild(loadsDefaultOn)) << "an endless device";
}

TEST_F(SealedSetFiles, UnknownKeysAreIgnoredAndDuplicatesKept) {
  // The two raw literals join into one JSON object. Its extra "version" key must not cause a
  // rejection, which would show as "banking" being on.
  writeFileAtomically(SealedSetConfig::url(dir_),
                      R"({"version":2,"customBlockedBundleIDs":["a.b","a.b"],)"
                      R"("enabledCategories":{"banking":false}})");
  const auto loaded = SealedSetConfig::load(dir_);
  EXPECT_EQ(loaded.customBlockedBundleIDs, (std::vector<std::string>{"a.b", "a.b"}));
  EXPECT_FALSE(loaded.isEnabled("banking"));
  EXPECT_TRUE(loaded.isEnabled("health"));
}

TEST_F(SealedSetFiles, SaveIntoAMissingFolderFailsAndCreatesNothing) {
  // Never created, so save has to report failure rather than make the folder.
  const fs::path missing = dir_ / "agent";
  EXPECT_FALSE(SealedSetConfig::defaultOn().save(missing));
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(SealedSetFiles, SaveSetsAnUndecodableFileAsideInsteadOfOverwritingIt) {
  // Only the inner object is closed, so the text does not parse although its switch is legible.
  const std::string damaged = R"({"enabledCategories":{"banking":false})";
  writeFileAtomically(SealedSetConfig::url(dir_), damaged);
  SealedSetConfig config = SealedSetConfig::defaultOn();
  config.setEnabled("banking", false);
  ASSERT_TRUE(config.save(dir_));
  EXPECT_EQ(SealedSetConfig::load(dir_), config);
  const auto copies = corruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  // The copy must hold the damaged bytes unchanged; an unreadable copy gives an empty optional,
  // which equals no string.
  EXPECT_EQ(readFile(copies[0]), damaged);

  // A file that decodes is simply replaced.
  ASSERT_TRUE(SealedSetConfig::defaultOn().save(dir_));
  // Still the one copy from the first save: the second save found a file that decodes and set
  // nothing aside.
  EXPECT_EQ(corruptCopies().size(), 1u);
  EXPECT_EQ(SealedSetConfig::load(dir_), SealedSetConfig::defaultOn());
}

TEST(SealedSetConfig, CategoriesCodeToAndFromJsonWithTheirFieldNames) {
  const auto& category = SealedSetConfig::categories().front();
  const Json j = category;
  for (const char* key : {"id", "label", "detail", "bundleIDs", "titleKeywords"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  EXPECT_EQ(j.get<SealedCategory>(), category);
  // Works on a copy with one key removed, since from_json must refuse a partial category instead
  // of filling in a blank.
  Json missing = j;
  missing.erase("detail");
  EXPECT_THROW(missing.get<SealedCategory>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace lumo
