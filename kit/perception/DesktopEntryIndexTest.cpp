#include "kit/perception/DesktopEntryIndex.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// The entries as Debian installs them (chromium, firefox-esr, gcr).
std::filesystem::path installed() {
  // ctest names the source tree; run by hand, the program runs from the build folder.
  const char* root = std::getenv("LUMO_SOURCE_DIR");
  return std::filesystem::path(root ? root : "..") / "kit/perception/test/applications";
}

TEST(DesktopEntryIndex, NamesWindowsByTheirInstalledEntries) {
  test::TempDir local;
  std::filesystem::create_directories(local / "vendor");
  std::ofstream(local / "vendor/tool.desktop") << "[Desktop Entry]\nType=Application\nName=Tool\n";
  std::ofstream(local / "chromium.desktop")
      << "[Desktop Entry]\nType=Application\nName=Chromium Local\nHidden=true\n";
  std::ofstream(local / "notes.txt") << "not an entry";
  const auto index = DesktopEntryIndex::load({local.path(), installed()});

  struct Case {
    std::optional<std::string> gtk, instance, cls;
    AppIdentity expected;
  };
  const std::vector<Case> cases = {
      // WM_CLASS as the real browsers set it.
      {std::nullopt, "Navigator", "firefox-esr", {"firefox-esr", "Firefox ESR"}},
      // Deleted by the hidden entry of the earlier folder: named from WM_CLASS alone.
      {std::nullopt, "chromium", "Chromium", {"chromium", "Chromium"}},
      {std::nullopt, "vendor-tool", "Vendor-tool", {"vendor-tool", "Tool"}},
      {"org.gnome.Calculator",
       "gnome-calculator",
       "Gnome-calculator",
       {"org.gnome.Calculator", "Gnome-calculator"}},
      {std::nullopt, "lumo-probe", "LumoProbe", {"lumoprobe", "LumoProbe"}},
      {std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(index.identify(c.gtk, c.instance, c.cls), c.expected) << c.cls.value_or("-");
  }
  EXPECT_EQ(index.byId("chromium"), nullptr);
  const auto* prompter = index.byId("gcr-prompter");
  ASSERT_NE(prompter, nullptr) << "no entries read from " << installed();
  EXPECT_EQ(prompter->name, "Access Prompt");
  // Features hold copies of the process's one index: a copy reads the same entries.
  const DesktopEntryIndex copy = index;
  EXPECT_EQ(copy.byId("gcr-prompter"), prompter);
  EXPECT_EQ(copy.identify(std::nullopt, "Navigator", "firefox-esr"),
            (AppIdentity{"firefox-esr", "Firefox ESR"}));
}

TEST(DesktopEntryIndex, StandardDirsFollowXdg) {
  setenv("XDG_DATA_HOME", "/h/share", 1);
  setenv("XDG_DATA_DIRS", "/a:/b", 1);
  EXPECT_EQ(DesktopEntryIndex::standardDirs(),
            (std::vector<std::filesystem::path>{"/h/share/applications", "/a/applications",
                                                "/b/applications"}));
  EXPECT_EQ(DesktopEntryIndex::load({"/nonexistent"}).size(), 0u);
  EXPECT_EQ(DesktopEntryIndex{}.size(), 0u);
  EXPECT_EQ(DesktopEntryIndex{}.byId("chromium"), nullptr);
  EXPECT_EQ(DesktopEntryIndex{}.identify(std::nullopt, "chromium", "Chromium"),
            (AppIdentity{"chromium", "Chromium"}));
  const auto index = DesktopEntryIndex::load({installed()});
  EXPECT_EQ(index.identify(std::nullopt, "chromium", "Chromium"),
            (AppIdentity{"chromium", "Chromium Web Browser"}));
}

}  // namespace
}  // namespace lumo
