// Keys through the RemoteDesktop portal of a real GNOME Shell: the prompt answered through
// its real dialog, the keys read back from inside native windows of other processes.
#include "app/platform/portal/RemoteDesktop.hpp"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/portal/test/GnomeSession.hpp"
#include "app/testing/Probe.hpp"

namespace lumo {
namespace {

using test::GnomeSession;
using test::Probe;
using test::PromptAnswer;
using Key = RemoteDesktop::Key;
using Open = RemoteDesktop::Open;

constexpr int kWait = 60000;  // generous: a loaded machine starts toolkits slowly

DesktopSession gnomeSession() {
  return DesktopSession::fromValues("wayland", GnomeSession::socket(), "GNOME", "");
}

struct RemoteDesktopTest : test::GnomeTest {
  void SetUp() override {
    GnomeTest::SetUp();
    if (!ready()) return;
    windows = openDesktopWindows(gnomeSession());
  }

  // The desktop shows `probe`'s window in front.
  bool inFront(const Probe& probe) {
    return QTest::qWaitFor(
        [&] {
          const auto front = windows->front();
          return front && front->pid == probe.pid();
        },
        kWait);
  }

  std::shared_ptr<DesktopWindows> windows;
};

TEST_F(RemoteDesktopTest, Explore) {
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  EXPECT_TRUE(inFront(probe));
  RemoteDesktop keys(QDBusConnection::sessionBus(), std::chrono::seconds(40));
  PromptAnswer answer({"nothing"});
  EXPECT_EQ(keys.open(), Open::accepted) << keys.error();
}

}  // namespace
}  // namespace lumo
