// The desktop's RemoteDesktop portal on the test KWin stopped (SIGSTOP) as a loaded desktop
// stops it, at launch (within the ask's bounds and past them) and again mid-session, then let
// go: health says the keys are stopped while it lasts, and once the portal goes on, keys
// reach a native window again within a stated bound, with nobody asking for them again.
#include "app/platform/kde/test/StoppedPortal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/kde/test/KdeSession.hpp"
#include "app/platform/portal/RemoteDesktop.hpp"
#include "app/platform/reach/DesktopProbe.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/ShownNames.hpp"
#include "kit/shell/DesktopReach.hpp"

namespace lumo {
namespace {

using test::KdeSession;
using test::Probe;
using Key = RemoteDesktop::Key;

constexpr int kWait = 60000;
// From the portal going on to keys taken again: its queued requests answered, the session
// started. Measured well within this.
constexpr int kBound = 30000;

// What health says of the desktop now.
std::string health() {
  const auto item = DesktopReach::healthItem(DesktopProbe::read(true, true));
  return item ? item->detail : "(no desktop item)";
}

bool taken(RemoteDesktop& keys, const RemoteDesktop::Sending& sending) {
  (void)QTest::qWaitFor([&] { return sending.done(); }, 10000);
  return keys.record(sending) == RemoteDesktop::Reply::taken;
}

std::optional<std::string> awaitText(Probe& probe, const std::string& expected) {
  std::optional<std::string> text;
  (void)QTest::qWaitFor([&] { return (text = probe.fieldText()) == expected; }, kWait);
  return text;
}

using KdeKeysStallTest = test::KdeTest;

TEST_F(KdeKeysStallTest, APortalStoppedAtLaunchOrMidSessionTypesAgainOnceItGoesOn) {
  if (!ready()) return;
  test::A11yEnabled a11y;
  ASSERT_TRUE(a11y.ok());
  KdeBus bus;
  const auto portal = test::holderOf(bus, "org.freedesktop.portal.Desktop");
  ASSERT_TRUE(portal) << bus.error();
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(KdeSession::toFront(probe.pid(), kWait));
  const QDBusConnection session = QDBusConnection::connectToBus(
      QString::fromStdString(KdeSession::bus()), "lumo-kde-keys-stall");
  ASSERT_TRUE(session.isConnected());

  // Stopped at launch: the ask waits without holding anyone, and health says the keys are
  // stopped. Within the ask's bounds the ask goes on once the portal does; past every bound
  // (a bound shortened here for the test's time) the ask ends with the keys stopped but not
  // given up: nobody chooses Ask for keys again, and they come back by themselves.
  struct Launch {
    const char* name;
    std::chrono::milliseconds promptWait, replyWait;
    bool pastTheBounds;
  };
  const Launch launches[] = {
      {"stopped within the ask's bounds", std::chrono::seconds(60), RemoteDesktop::kReplyWait,
       false},
      {"stopped past every bound of the ask", std::chrono::seconds(2), std::chrono::seconds(3),
       true},
  };
  std::unique_ptr<RemoteDesktop> keys;
  // How each ask ended, in order (outliving every session's connection). The ask that goes
  // on by itself after a stall is asked with the same short bounds, so a portal still
  // working through its queue when it goes on may stall it once more: that ends unavailable
  // as a stall again, never as the operator's silence.
  std::vector<RemoteDesktop::Open> answers;
  std::vector<bool> stalls;
  std::string typed = "notes";
  for (const auto& launch : launches) {
    SCOPED_TRACE(launch.name);
    RemoteDesktop::askAgain();
    keys.reset();
    answers.clear();
    stalls.clear();
    QElapsedTimer since;
    {
      test::Stopped stopped(*portal);
      ASSERT_TRUE(stopped.ok);
      keys = std::make_unique<RemoteDesktop>(session, launch.promptWait,
                                             RemoteDesktop::desktopBackend(), launch.replyWait);
      QObject::connect(keys.get(), &RemoteDesktop::answered, [&] {
        answers.push_back(keys->isOpen() ? RemoteDesktop::Open::ready : keys->lastAnswer());
        stalls.push_back(RemoteDesktop::stoppedAnswering());
      });
      EXPECT_EQ(keys->open(), RemoteDesktop::Open::pending);
      if (launch.pastTheBounds) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keys->asking(); }, kWait))
            << "the ask outlived its bounds";
        EXPECT_EQ(keys->lastAnswer(), RemoteDesktop::Open::unavailable);
        EXPECT_FALSE(RemoteDesktop::unansweredThisRun()) << keys->error();
      }
      const auto item = DesktopReach::healthItem(DesktopProbe::read(true, true));
      ASSERT_TRUE(item);
      EXPECT_THAT(item->detail, ::testing::Not(::testing::HasSubstr("keys through")))
          << item->detail;
      EXPECT_THAT(item->detail, ::testing::HasSubstr("keys are stopped: the desktop's keys portal "
                                                     "stopped answering"))
          << item->detail;
      // Nothing for the person to do: the keys come back by themselves.
      EXPECT_EQ(item->fix, std::nullopt);
      since.start();
    }
    // No open() from here: the ask goes on, or starts again, by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys->isOpen(); }, kBound)) << keys->error();
    std::printf("lumo \u27eb keys portal %s: session open %lld ms after it went on\n", launch.name,
                static_cast<long long>(since.elapsed()));
    std::printf("lumo \u27eb keys portal %s: %zu answers\n", launch.name, answers.size());
    // Within the bounds one ask, which ends open; past them at least one stalled ask first.
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), RemoteDesktop::Open::ready);
    if (launch.pastTheBounds) {
      EXPECT_GE(answers.size(), 2u);
    } else {
      EXPECT_EQ(answers.size(), 1u);
    }
    for (std::size_t i = 0; i + 1 < answers.size(); ++i) {
      EXPECT_EQ(answers[i], RemoteDesktop::Open::unavailable) << "answer " << i;
      EXPECT_TRUE(stalls[i]) << "answer " << i << " was not a stall";
    }
    EXPECT_FALSE(RemoteDesktop::unansweredThisRun()) << keys->error();
    EXPECT_FALSE(RemoteDesktop::refusedThisRun()) << keys->error();
    ASSERT_TRUE(taken(*keys, keys->announce())) << keys->error();
    ASSERT_TRUE(taken(*keys, keys->press(Key::returnKey))) << keys->error();
    typed += "\n";
    EXPECT_EQ(awaitText(probe, typed), typed);
    EXPECT_THAT(health(), ::testing::HasSubstr("keys through RemoteDesktop portal"));
  }

  // Stopped mid-session: a key returns at its bound, unanswered (it may still go late), and
  // health stops claiming keys; once the portal goes on, the next key is taken at once.
  {
    test::Stopped stopped(*portal);
    ASSERT_TRUE(stopped.ok);
    const auto sending = keys->press(Key::tab);
    // Two calls, Tab pressed then released, each sent once the one before it ended.
    const auto bound = 2 * std::chrono::milliseconds(RemoteDesktop::kKeyWait).count() + 5000;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sending.done(); }, int(bound)))
        << "a key call outlived its bound";
    EXPECT_EQ(keys->record(sending), RemoteDesktop::Reply::unanswered);
    const std::string stalled = health();
    EXPECT_THAT(stalled, ::testing::Not(::testing::HasSubstr("keys through"))) << stalled;
    EXPECT_THAT(stalled, ::testing::HasSubstr("keys portal stopped answering")) << stalled;
  }
  QElapsedTimer since;
  since.start();
  // The stalled Tab works through the portal's queue late, as the outcome allowed ("it may
  // still go late"): how late is the desktop's. Under load its portal once passed it on more
  // than a minute after going on, with Lumo's two calls long sent; that is measured here,
  // not bounded.
  const bool tabbed = awaitText(probe, typed + "\t") == typed + "\t";
  std::printf(
      "lumo \u27eb issue 89: the stalled Tab %s the field %lld ms after the portal went "
      "on\n",
      tabbed ? "reached" : "had not reached", static_cast<long long>(since.elapsed()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return keys->open() == RemoteDesktop::Open::ready; }, kBound))
      << keys->error();
  // The next key is taken at once and lands: BackSpace takes the Tab back; with the Tab
  // still on its way, a Return lands beside wherever it falls.
  QElapsedTimer keyed;
  keyed.start();
  ASSERT_TRUE(taken(*keys, keys->press(tabbed ? Key::backSpace : Key::returnKey))) << keys->error();
  std::printf("lumo \u27eb keys portal stopped mid-session: the next key taken in %lld ms\n",
              static_cast<long long>(keyed.elapsed()));
  EXPECT_LT(keyed.elapsed(), kBound);
  if (tabbed) {
    EXPECT_EQ(awaitText(probe, typed), typed);
  } else {
    std::optional<std::string> text;
    const auto withoutTabs = [](std::string s) {
      std::erase(s, '\t');
      return s;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (text = probe.fieldText()) && withoutTabs(*text) == typed + "\n"; }, kWait))
        << (text ? *text : "(no text)");
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return health().find("keys through RemoteDesktop portal") != std::string::npos; },
      kBound));
  RemoteDesktop::askAgain();
}

}  // namespace
}  // namespace lumo
