// The openers against real GIO: a test desktop entry (a recorder that writes its argv) is
// the default application for Markdown and calendar files in temp XDG folders.
#include "app/drafting/SystemOpener.hpp"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <fstream>
#include <optional>

#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/model/Environment.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

class SystemOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    const auto data = dir.path() / "data";
    const auto config = dir.path() / "config";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    recorder = dir.path() / "recorder.sh";
    std::ofstream(recorder) << "#!/bin/sh\nenv > '" << (dir.path() / "env.txt").string()
                            << "'\nfor a in run \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                            << (dir.path() / "argv.txt").string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(data / "applications" / "lumo-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Lumo Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=text/markdown;text/calendar;text/plain;x-scheme-handler/https;\n";
    std::ofstream(config / "mimeapps.list")
        << "[Default Applications]\ntext/markdown=lumo-recorder.desktop\ntext/calendar=lumo-"
           "recorder.desktop\ntext/plain=lumo-recorder.desktop\nx-scheme-handler/https=lumo-"
           "recorder.desktop\n";
    // GIO reads these when it first looks an application up, which no earlier test did.
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  std::string recorded() {
    std::string out;
    QTest::qWaitFor(
        [&] {
          out = readFile(dir.path() / "argv.txt").value_or("");
          return !out.empty();
        },
        20000);
    return out;
  }

  test::TempDir dir;
  fs::path recorder;
};

// What the launched application was given: no model key, whatever else passes.
void expectNoModelKey(const fs::path& envFile) {
  const std::string env = readFile(envFile).value_or("");
  EXPECT_NE(env.find("LUMO_CHILD_SEES_THIS=yes\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("sk-ant-operator-secret"), std::string::npos) << env;
  for (const auto& name : modelKeyVariables()) EXPECT_EQ(env.find(name + "="), std::string::npos);
}

TEST_F(SystemOpenerTest, OpensFilesWithTheirDefaultApplicationAndLaunchesEntries) {
  test::ScopedEnv key(kHostedKeyVariable, "sk-ant-operator-secret");
  test::ScopedEnv other("LUMO_CHILD_SEES_THIS", "yes");
  SystemOpener opener(DesktopEntryIndex::load(DesktopEntryIndex::standardDirs()), nullptr);
  const auto hold = dir.path() / "lumo-block-ABC.ics";
  std::ofstream(hold) << "BEGIN:VCALENDAR\nEND:VCALENDAR";
  ASSERT_TRUE(opener.openFile(hold.string()));
  EXPECT_EQ(recorded(), "run\n" + hold.string() + "\n");
  expectNoModelKey(dir.path() / "env.txt");

  fs::remove(dir.path() / "argv.txt");
  fs::remove(dir.path() / "env.txt");
  EXPECT_TRUE(opener.activateApp(std::string("lumo-recorder"), std::nullopt))
      << "not running: launched from its entry";
  EXPECT_EQ(recorded(), "run\n");
  expectNoModelKey(dir.path() / "env.txt");

  fs::remove(dir.path() / "argv.txt");
  fs::remove(dir.path() / "env.txt");
  ASSERT_TRUE(SystemOpener::openUri("https://example.com/lumo/release"));
  EXPECT_EQ(recorded(), "run\nhttps://example.com/lumo/release\n");
  expectNoModelKey(dir.path() / "env.txt");

  EXPECT_FALSE(opener.launch("no-such-app"));
  EXPECT_FALSE(opener.launch("../lumo-recorder"));
  EXPECT_FALSE(opener.activateApp(std::string("no-such-app"), std::string("Quote\"d \\ App")));
}

// Where the compositor is XWayland's window manager (GNOME, KDE: both measured naming the
// active X client on the root, and none while a native window has the keyboard), the X
// window named active says which process has the keyboard. The test display's window manager
// stands in for XWayland's (the GNOME reply tests see mutter name none for a native window).
// An X11 session is not asked this way, nor a desktop that tells nothing.
TEST_F(SystemOpenerTest, NamesTheXClientWithTheKeyboardWhereXWaylandsManagerTells) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
  if (QStandardPaths::findExecutable("xmessage").isEmpty())
    GTEST_SKIP() << "xmessage is not installed (scripts/install-deps)";
  SystemOpener opener(DesktopEntryIndex({}), nullptr);
  test::ScopedEnv noSway("SWAYSOCK", "");
  test::ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  std::optional<test::ScopedEnv> type, desktop;
  const auto askOn = [&](const char* session, const char* name) {
    type.reset();
    desktop.reset();
    type.emplace("XDG_SESSION_TYPE", session);
    desktop.emplace("XDG_CURRENT_DESKTOP", name);
    return opener.keyboardProcess();
  };

  QProcess client;
  client.start("xmessage", {"-title", "Unseen terminal", "make -j3"});
  ASSERT_TRUE(client.waitForStarted());
  const int pid = int(client.processId());
  // The window manager makes the new window active once it maps.
  std::optional<int> holder;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (holder = askOn("wayland", "GNOME")) == pid; }, 20000))
      << holder.value_or(-1) << " is not " << pid;
  EXPECT_EQ(askOn("wayland", "KDE"), pid);
  EXPECT_EQ(askOn("wayland", "ubuntu:GNOME"), pid);
  EXPECT_EQ(askOn("x11", "GNOME"), std::nullopt);
  EXPECT_EQ(askOn("wayland", "XFCE"), std::nullopt);
  // Asked back to back, as a summon asks after the desktop's own read: each question is
  // answered, none taken for one still running.
  int unanswered = 0;
  for (int i = 0; i < 100; ++i) unanswered += askOn("wayland", "GNOME") == pid ? 0 : 1;
  EXPECT_EQ(unanswered, 0) << "of 100 questions asked back to back";
  client.kill();
  client.waitForFinished();
}

}  // namespace
}  // namespace lumo
