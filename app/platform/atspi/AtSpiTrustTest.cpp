#include "app/platform/atspi/AtSpiTrust.hpp"

#include <gtest/gtest.h>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMessageBox>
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

TEST_F(AtSpiTrustTest, FollowsIsEnabledWithoutBeingAsked) {
  setFromOutside(true);
  AtSpiTrust trust;
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.hasAnswer(); }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.isTrusted(); }));

  QSignalSpy changed(&trust, &AtSpiTrust::trustedChanged);
  setFromOutside(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !trust.isTrusted(); }));
  setFromOutside(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.isTrusted(); }));
  EXPECT_GE(changed.count(), 2);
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
