#include "kit/shell/AutostartEntry.hpp"

#include <gtest/gtest.h>

#include "kit/shell/HostedKeyInput.hpp"

namespace lumo {
namespace {

TEST(AutostartEntry, QuotesTheExecutableByTheDesktopEntryRules) {
  struct Case {
    std::string path, exec;
  };
  const std::vector<Case> cases = {
      {"/opt/lumo/lumo", "/opt/lumo/lumo"},
      {"/home/ana/My Apps/lumo", "\"/home/ana/My Apps/lumo\""},
      {"/opt/100%/lumo", "/opt/100%%/lumo"},
      {"/opt/a$b/lumo", "\"/opt/a\\\\$b/lumo\""},
      {"/opt/say \"hi\"/lumo", "\"/opt/say \\\\\"hi\\\\\"/lumo\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      // A line break or tab in the path goes as the key file's string escape, inside quotes.
      {"/opt/new\nline/lumo", "\"/opt/new\\nline/lumo\""},
      {"/opt/tab\there\r", "\"/opt/tab\\there\\r\""},
  };
  for (const auto& c : cases) EXPECT_EQ(AutostartEntry::execArgument(c.path), c.exec) << c.path;
  EXPECT_NE(AutostartEntry::contents("/opt/lumo/lumo").find("\nExec=/opt/lumo/lumo\n"),
            std::string::npos);
  // Such a path leaves every key on its own line, so the entry keeps its meaning.
  const auto broken = AutostartEntry::contents("/opt/x\nHidden=true\n/lumo");
  EXPECT_NE(broken.find("\nExec=\"/opt/x\\nHidden=true\\n/lumo\"\nTerminal=false\n"),
            std::string::npos)
      << broken;
  EXPECT_TRUE(AutostartEntry::isInEffect(broken));
}

TEST(AutostartEntry, HiddenOrDisabledEntriesAreNotInEffect) {
  struct Case {
    std::string contents;
    bool inEffect;
  };
  const std::vector<Case> cases = {
      {AutostartEntry::contents("/opt/lumo"), true},
      {"[Desktop Entry]\nExec=lumo\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=lumo\nHidden = true\n", false},
      {"[Desktop Entry]\nExec=lumo\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=lumo\n[Desktop Action x]\nHidden=true\n", true},
      {"", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutostartEntry::isInEffect(c.contents), c.inEffect) << c.contents;
  }
}

TEST(HostedKeyInput, TrimsOrRefusesWhatWasTyped) {
  using V = HostedKeyInput::Verdict;
  struct Case {
    std::string typed;
    V verdict;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"  sk-ant-abc123\n", V::save, "sk-ant-abc123"},
      {"\t\n ", V::nothing, ""},
      {"", V::nothing, ""},
      {"sk-ant abc", V::refused, ""},
      {"sk-ant-\nabc", V::refused, ""},
      {"sk-ant-\rabc", V::refused, ""},
      {std::string("sk-ant-\0abc", 11), V::refused, ""},
      {"sk-ant-\xC2\xA0"
       "abc",
       V::refused, ""},  // no-break space
      {"sk-ant-\xff", V::refused, ""},
  };
  for (const auto& c : cases) {
    const auto result = HostedKeyInput::check(c.typed);
    EXPECT_EQ(result.verdict, c.verdict) << c.typed;
    EXPECT_EQ(result.key, c.key) << c.typed;
  }
}

}  // namespace
}  // namespace lumo

namespace lumo {
namespace {

TEST(AutostartEntry, TheLauncherSummonsAndCarriesItsMarker) {
  const std::string launcher = AutostartEntry::launcherContents("/opt/my lumo/lumo");
  EXPECT_NE(launcher.find("\nExec=\"/opt/my lumo/lumo\" --summon\n"), std::string::npos)
      << launcher;
  EXPECT_NE(launcher.find(std::string("\n") + AutostartEntry::launcherMarker + "\n"),
            std::string::npos);
  // Shown in the applications menu, unlike the autostart entry.
  EXPECT_EQ(launcher.find("NoDisplay"), std::string::npos);
}

}  // namespace
}  // namespace lumo
