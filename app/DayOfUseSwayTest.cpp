// The day of use on the sway test desktop (WaylandDay.hpp): the real `lumo` on Wayland with
// only the local model server, native Qt and GTK windows and an X program on XWayland,
// switched by sway, typed into through its virtual keyboard, the day card summoned with
// `lumo --summon` and worked by its keys.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/wayland/VirtualKeyboard.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/WaylandDay.hpp"
#include "kit/base/test/ScopedEnv.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using test::WaylandSession;

class DayOfUseSway : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (WaylandSession::socket().empty() || WaylandSession::swaySocket().empty())
      GTEST_SKIP() << "needs the test compositor (LUMO_TEST_WAYLAND_DISPLAY, make test)";
    if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
    if (QStandardPaths::findExecutable("wtype").isEmpty())
      GTEST_SKIP() << "wtype is not installed (scripts/install-deps)";
    // The day is offline: a hosted key in the session's keyring would take the features away
    // from the local model server.
    if (KeychainStore().read(KeychainStore::apiKeyAccount))
      GTEST_SKIP() << "the session keyring holds a hosted-model key: the day needs none";
    // What the day starts is a client of the compositor; the names go back afterwards, for
    // the X11 day in the same program.
    for (const char* name :
         {"WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "GDK_BACKEND",
          "QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "DISPLAY"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    WaylandSession::enterForChildren();
    // Sway makes a window active only while its seat has a keyboard.
    keyboard_ = std::make_unique<VirtualKeyboard>(WaylandSession::socket());
    ASSERT_TRUE(keyboard_->isAvailable()) << keyboard_->error();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  static test::WaylandDesktop sway() {
    test::WaylandDesktop desktop;
    desktop.name = "sway";
    // The summoned card's keys work on sway: their checks are hard ones.
    desktop.keysIssue = "";
    desktop.unseenIssue = "";
    desktop.focus = [](const QString& title) {
      return WaylandSession::sway(QString("[title=\"%1\"] focus").arg(title));
    };
    desktop.keyboardPid = []() -> std::optional<int> {
      const auto focus = SwayIpc::focus(WaylandSession::swaySocket());
      if (!focus) return std::nullopt;
      return focus->window ? focus->pid : 0;
    };
    // Typed through sway's virtual keyboard.
    desktop.type = [](const std::string& text) {
      return QProcess::execute("wtype", {"-d", "20", QString::fromStdString(text)}) == 0;
    };
    desktop.press = [](const QString& key) { return QProcess::execute("wtype", {"-k", key}) == 0; };
    desktop.xWindow = [](const QString& title, const QString& words) {
      return WaylandSession::xWindow(title, words);
    };
    desktop.lumoEnvironment = {{"QT_QPA_PLATFORM", "wayland"}};
    desktop.lumoRemoved = {"DISPLAY"};
    return desktop;
  }

  test::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::unique_ptr<VirtualKeyboard> keyboard_;
};

TEST_F(DayOfUseSway, ShortDay) { test::runWaylandDay(sway(), dir_.path(), 0.75); }

}  // namespace
}  // namespace lumo
