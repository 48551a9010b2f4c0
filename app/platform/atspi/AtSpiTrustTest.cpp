#include "app/platform/atspi/AtSpiTrust.hpp"

#include <gtest/gtest.h>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// Sets IsEnabled from another client, as a settings panel would.
void setFromOutside(bool on) {
  auto set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                            "org.freedesktop.DBus.Properties", "Set");
  set << QString("org.a11y.Status") << QString("IsEnabled")
      << QVariant::fromValue(QDBusVariant(on));
  QDBusConnection::sessionBus().call(set);
}

class AtSpiTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test session's a11y bus";
  }
  void TearDown() override {
    if (std::getenv("LUMO_TEST_DISPLAY")) setFromOutside(true);
  }
};

// What one connection asks the accessibility bus, seen by a monitor of the session bus.
class AsksWatched {
 public:
  explicit AsksWatched(const QString& sender) {
    monitor_.setProcessChannelMode(QProcess::MergedChannels);
    monitor_.start(
        "dbus-monitor",
        {"--session", "--monitor",
         QString("type='method_call',sender='%1',destination='org.a11y.Bus'").arg(sender),
         QString("type='signal',path='%1'").arg(kMarkPath)});
  }
  ~AsksWatched() {
    monitor_.kill();
    monitor_.waitForFinished(5000);
  }
  AsksWatched(const AsksWatched&) = delete;
  AsksWatched& operator=(const AsksWatched&) = delete;

  // True once the monitor is in place: it has seen a signal sent after it started.
  bool ready() {
    return QTest::qWaitFor([&] {
      QDBusConnection::sessionBus().send(
          QDBusMessage::createSignal(kMarkPath, "org.lumo.Test", "Mark"));
      QTest::qWait(50);
      return seen().contains("member=Mark");
    });
  }
  // Calls to the accessibility bus seen so far, one line each.
  QStringList asks() {
    QStringList out;
    for (const QString& line : seen().split('\n')) {
      if (line.startsWith("method call")) out << line;
    }
    return out;
  }

 private:
  static constexpr const char* kMarkPath = "/org/lumo/test/mark";
  QString seen() {
    output_ += QString::fromUtf8(monitor_.readAll());
    return output_;
  }
  QProcess monitor_;
  QString output_;
};

// The trust follows the bus's change signal: after its first answer, a switch made by
// another client reaches it with no question of its own (no minute's re-ask needed).
TEST_F(AtSpiTrustTest, FollowsIsEnabledWithoutBeingAsked) {
  setFromOutside(true);
  // A connection of its own, so its questions are told from the test's.
  QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "trust");
  ASSERT_TRUE(own.isConnected());
  {
    AtSpiTrust trust(own);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trust.hasAnswer(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return trust.isTrusted(); }));
    AsksWatched watched(own.baseService());
    ASSERT_TRUE(watched.ready()) << "dbus-monitor did not start";

    QSignalSpy changed(&trust, &AtSpiTrust::trustedChanged);
    setFromOutside(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !trust.isTrusted(); }));
    setFromOutside(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trust.isTrusted(); }));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(watched.asks().isEmpty()) << watched.asks().join('\n').toStdString();
  }
  QDBusConnection::disconnectFromBus("trust");
}

TEST_F(AtSpiTrustTest, TheOfferSwitchesAccessibilityOn) {
  setFromOutside(false);
  AtSpiTrust trust;
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.hasAnswer(); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !trust.isTrusted(); }));

  QMessageBox* offer = trust.offerToEnable();
  ASSERT_NE(offer, nullptr);
  EXPECT_FALSE(offer->isModal());
  EXPECT_EQ(trust.offerToEnable(), offer) << "one offer at a time";
  EXPECT_EQ(offer->text(),
            "Lumo reads the text of your work through the desktop's accessibility interface. "
            "Turn it on?");
  auto* turnOn = offer->findChild<QPushButton*>("turnOn");
  ASSERT_NE(turnOn, nullptr);
  turnOn->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.isTrusted(); }));
}

TEST(AtSpiTrust, NoBusMeansNotTrusted) {
  test::qtApp();
  AtSpiTrust trust(QDBusConnection::sessionBus(), nullptr, "org.lumo.NoSuchA11yBus");
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.hasAnswer(); }));
  EXPECT_FALSE(trust.isTrusted());
}

}  // namespace
}  // namespace lumo
