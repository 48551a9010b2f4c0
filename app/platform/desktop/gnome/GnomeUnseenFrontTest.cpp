// A card summoned on the GNOME test desktop the moment after the operator left a native
// window for an X program Lumo cannot see (off the accessibility bus). The bus says no window
// is active then, and calls the front unknown only after a grace; the compositor's word on
// XWayland (mutter names the active X window) decides meanwhile.
#include "app/platform/desktop/gnome/test/LumoOnGnome.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <string>

#include "app/testing/Probe.hpp"
#include "app/testing/ShownNames.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

using test::LaunchedLumo;
using test::Probe;
using test::xActivePid;

class GnomeUnseenFrontTest : public test::LumoOnGnomeTest {
 protected:
  void SetUp() override {
    LumoOnGnomeTest::SetUp();
    if (!ready()) return;
    if (QStandardPaths::findExecutable("xmessage").isEmpty())
      GTEST_SKIP() << "xmessage is not installed (scripts/install-deps)";
  }

  // The operator presses the summon key: the day card shows the reply's row.
  void summon() {
    summonLumo();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::shows(lumoPid(), "Draft reply"); }, kWait))
        << "no day card with the reply's row\n"
        << output();
  }
};

// The operator works in a native GTK field's window, switches to the X program with Alt+Tab
// and summons the day at once: the card has no field, so "Draft reply" copies the reply with
// the notice that says so, and the field Lumo last saw is left as it was.
TEST_F(GnomeUnseenFrontTest, ACardSummonedAtOnceFromAnUnseenWindowNeverTakesTheNativeOne) {
  if (!ready()) return;
  QProcess unseen;
  unseen.start("xmessage", {"-title", "Unseen terminal", "make -j3"});
  ASSERT_TRUE(unseen.waitForStarted());
  const int unseenPid = int(unseen.processId());
  Probe field(
      {"--title", "Acme renewal", "--entry", QString::fromStdString(kPrior), "--focus-edit"},
      LUMO_GTK_PROBE);
  ASSERT_TRUE(field.ok());
  ASSERT_TRUE(test::bringToFront(*keyboard, field.pid()));
  EXPECT_EQ(xActivePid(), 0) << "mutter names an X window active while a native one is";
  startLumo();
  if (HasFatalFailure()) return;
  // The operator types on in the field's window for a moment: Lumo follows the front there.
  QTest::qWait(2000);

  // Alt+Tab to the X program, and the summon straight after, well inside the bus's grace.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (xActivePid() == unseenPid) return true;
        keyboard->switchApplication();
        return QTest::qWaitFor([&] { return xActivePid() == unseenPid; }, 3000);
      },
      kWait))
      << "the X program never became active";
  summon();
  if (HasFatalFailure()) return;
  // Return on the card's row, again when the key went nowhere, as a person presses it again.
  const auto acted = [&] { return text::contains(output(), "drafting: a day-card row acts"); };
  for (int press = 0; press < 3 && !acted(); ++press) {
    ASSERT_TRUE(keyboard->tap(0xff0d));
    (void)QTest::qWaitFor(acted, 15000);
  }
  ASSERT_TRUE(acted()) << "Return on the card's row did nothing\n" << output();
  // Whether the compositor's word decided (the summon came inside the bus's grace) or the
  // bus had already called the front unknown: both must leave the field alone.
  std::printf("the compositor named the keyboard's holder at the summon: %s\n",
              text::contains(output(), "another window has the keyboard") ? "yes" : "no");
  // Straight back to the field's window, to paste the reply there.
  ASSERT_TRUE(test::bringToFront(*keyboard, field.pid()));

  // The card says the reply waits on the clipboard: no field was its to type into, so it
  // never tried one (nor says it could not place the reply in the field's window).
  std::string shown;
  const auto copied = [&] {
    shown.clear();
    for (const auto& name : test::shownNames(lumoPid())) shown += name + " | ";
    return text::contains(shown, "copied");
  };
  EXPECT_TRUE(QTest::qWaitFor(copied, kWait)) << "no word that the reply was copied\n" << output();
  EXPECT_TRUE(text::contains(shown, "ready \u2014 copied to clipboard")) << shown;
  EXPECT_FALSE(text::contains(shown, "Couldn\u2019t place")) << shown;
  // The compositor takes Lumo's clipboard up from XWayland a moment after it is set.
  std::string clipboard;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (clipboard = QGuiApplication::clipboard()->text().toStdString()) == kReply; },
      10000))
      << clipboard;
  // The field stays as it was while the operator is back in its window, and after (a late
  // hand-back would type then).
  QTest::qWait(3000);
  EXPECT_EQ(field.fieldText(), kPrior) << output();
  unseen.kill();
  unseen.waitForFinished();
}

}  // namespace
}  // namespace lumo
