/*
 * Drives the onboarding controller through its real widgets: a test renders it, presses pills, and
 * then reads the step, the card, the files in the workspace and the reported outcomes. The
 * fixture's trust flag, request counter and report list take the place of the accessibility
 * permission, so a test can grant it at a chosen moment. Two tests work on the session's own
 * accessibility bus with xdotool and a window manager, and skip unless LUMO_TEST_DISPLAY is set.
 * Tests that go over all steps build a fresh controller for each and use preview(), which needs no
 * walk through the earlier cards.
 */
#include "app/onboarding/OnboardingController.hpp"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <cstdlib>

#include "app/island/KeyForwardingPanel.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/onboarding/CeremonyPanel.hpp"
#include "app/onboarding/OnboardingComponents.hpp"
#include "app/platform/atspi/AtSpiTrust.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/XcbFrame.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/shell/OnboardingState.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using S = CeremonyStep;

// Sets IsEnabled from another client, as the desktop's settings would.
void setAccessibilityFromOutside(bool on) {
  auto set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                            "org.freedesktop.DBus.Properties", "Set");
  // Properties.Set takes its value as a variant, so the bool is wrapped in QDBusVariant; a bare
  // bool would go out with another signature.
  set << QString("org.a11y.Status") << QString("IsEnabled")
      << QVariant::fromValue(QDBusVariant(on));
  // The call blocks for the reply and drops it. Tests that depend on the value wait until
  // AtSpiTrust reports it.
  QDBusConnection::sessionBus().call(set);
}

// One controller on a scaffolded throw-away workspace, with a trust answer the test sets.
class OnboardingControllerTest : public ::testing::Test {
 protected:
  // The application object comes first because no QWidget may be built without one.
  void SetUp() override {
    test::qtApp();
    workspace_.scaffold("tester");
  }

  // An argument left empty falls back to the fixture: trust comes from trusted_, and a request
  // only raises requests_. Both lambdas read the fixture when called, so a test can change
  // trusted_ after the controller is built.
  OnboardingController& make(std::function<bool()> trusted = {},
                             std::function<void(QWidget*)> request = {}) {
    if (!trusted) trusted = [this] { return trusted_; };
    if (!request) request = [this](QWidget*) { ++requests_; };
    // The new controller is built before the old one is destroyed by the assignment. A reference
    // from an earlier make() dangles from then on.
    controller_ = std::make_unique<OnboardingController>(
        workspace_, trusted, request, [this](bool granted) { reported_.push_back(granted); });
    return *controller_;
  }

  // Looked up afresh at each call, because a change of step puts another card on show. A pointer
  // into a card should not be kept across a step.
  QWidget* card() { return controller_->panel().current(); }
  S step() { return controller_->ceremony().step; }

  // Clicks a pill of the card on show, as the operator would.
  void click(const QString& title) {
    QWidget* current = card();
    ASSERT_NE(current, nullptr);
    // The object name is tried first. Pills with a fixed name, such as blindToggle or addShortcut,
    // are then found by the title they show at the moment, which for blindToggle changes with each
    // press.
    auto* pill = current->findChild<PillButton*>("pill:" + title);
    if (!pill) {
      for (auto* p : current->findChildren<PillButton*>()) {
        if (p->title() == title) pill = p;
      }
    }
    // A failed ASSERT leaves only this helper, not the test that called it. That is why tests
    // check the step after a click that matters.
    ASSERT_NE(pill, nullptr) << title.toStdString() << " on " << step_name();
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  }
  std::string step_name() { return std::string(toString(step())); }

  // Walks forward only, starting from the welcome card unless the target is already on show.
  // walkTo(nameSpaces), for example, presses five pills, two of them the blind switch, without
  // which its continue is ignored. A walk to axExplain gets there only while trust is not granted;
  // with trust the last click lands on watching.
  void walkTo(S target) {
    if (step() == target) return;
    click("I understand — continue");
    if (target == S::blindProof) return;
    click("Blind Lumo");
    click("Let Lumo see again");
    click("It works — continue");
    if (target == S::sealedSet) return;
    click("These stay private — continue");
    if (target == S::nameSpaces) return;
    click("Skip — Lumo will learn as I work");
  }

  // Gives null when the card on show has no such label, which the tests also use to assert that a
  // note is absent.
  QLabel* label(const char* name) { return card()->findChild<QLabel*>(name); }

  // The order of these members matters. workspace_ is initialised from dir_, and controller_ comes
  // last so that it is destroyed first, while the workspace and the values its callbacks use still
  // exist.
  test::TempDir dir_;
  Workspace workspace_{dir_.path()};
  bool trusted_ = false;
  int requests_ = 0;
  std::vector<bool> reported_;
  std::unique_ptr<OnboardingController> controller_;
};

TEST_F(OnboardingControllerTest, ClickedThroughToWatchingWhenGrantedDuringThePoll) {
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test session's a11y bus";
  // The walk needs a desktop where accessibility is off and already known to be off. With trust
  // granted, the explanation and the offer would be skipped.
  setAccessibilityFromOutside(false);
  AtSpiTrust trust;
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.hasAnswer() && !trust.isTrusted(); }));
  // A guarded pointer: it turns null if the message box is destroyed, so the check before closing
  // it at the end holds either way.
  QPointer<QMessageBox> offer;
  OnboardingController& c = make(
      [&] {
        // The answer is taken before the refresh, so whatever the refresh brings in counts from
        // the next call on. The controller's poll supplies those further calls.
        const bool answer = trust.isTrusted();
        trust.refresh();
        return answer;
      },
      [&](QWidget* above) { offer = trust.offerToEnable(above); });
  c.render();
  EXPECT_TRUE(c.panel().isVisible());
  EXPECT_EQ(card()->objectName(), "card.welcome");
  walkTo(S::nameSpaces);
  click("Skip — Lumo will learn as I work");
  ASSERT_EQ(step(), S::axExplain);
  EXPECT_EQ(offer, nullptr) << "nothing is asked before the operator asks for it";
  click("Grant Accessibility");
  ASSERT_EQ(step(), S::axDeciding);
  EXPECT_TRUE(c.polling());
  ASSERT_NE(offer, nullptr);

  // The offer sits above the always-on-top panel: a pointer click at its button's place on
  // the screen reaches it.
  EXPECT_EQ(offer->parentWidget(), c.panel().host());
  // The button's place on the screen means nothing until the window is really up.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(offer.data()));
  QPushButton* turnOn = offer->findChild<QPushButton*>("turnOn");
  ASSERT_NE(turnOn, nullptr);
  QPoint at;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Placed by the window manager: the same place twice running.
        const QPoint now = turnOn->mapToGlobal(turnOn->rect().center());
        // Compares two readings 100 ms apart. Readings of (700,400), (712,420) and (712,420)
        // settle on the third, and `at` then holds the point to click. The first reading is
        // compared with the initial (0,0), so it normally does not count as settled.
        const bool settled = now == at;
        at = now;
        QTest::qWait(100);
        return settled;
      },
      10000));
  // Where the window manager put it: over the panel that asked, in a frame of its own.
  const QRect panelFrame = test::xcbFrame(*c.panel().host()->window());
  const QRect offerFrame = test::xcbFrame(*offer);
  std::printf("accessibility offer at %d,%d %dx%d over the panel at %d,%d %dx%d\n", offerFrame.x(),
              offerFrame.y(), offerFrame.width(), offerFrame.height(), panelFrame.x(),
              panelFrame.y(), panelFrame.width(), panelFrame.height());
  EXPECT_TRUE(panelFrame.contains(offerFrame.center()))
      << "the offer's centre lies outside the panel that asked";
  // Centred across it (the panel's height follows its card, which changes as the step does).
  EXPECT_LE(std::abs(offerFrame.center().x() - panelFrame.center().x()), 4)
      << "the offer is not centred on its panel";
  EXPECT_TRUE(test::decorated(*offer)) << "the window manager gave the offer no frame";
  // xdotool clicks a point of the screen, so the X server picks the window that gets it.
  // QTest::mouseClick would hand the event to the button even if the panel covered it.
  ASSERT_EQ(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()),
                                          QString::number(at.y()), "click", "1"}),
            0);
  // Nothing is clicked in the ceremony itself here: the poll has to notice the grant. At one
  // question every 600 ms, ten seconds leave room for about sixteen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return step() == S::watching; }, 10000));
  EXPECT_FALSE(c.polling());
  EXPECT_EQ(card()->objectName(), "card.watching");
  // Reaching the last card is not the end. The marker is written by finish(), which the pill below
  // sets off.
  EXPECT_FALSE(OnboardingState::isDone(workspace_));

  click("Let's go");
  EXPECT_TRUE(OnboardingState::isDone(workspace_));
  EXPECT_EQ(reported_, std::vector<bool>{true});
  EXPECT_FALSE(c.panel().isVisible());
  // finish() counts once: the later calls add no report, not even the one with the opposite
  // answer.
  c.finish(true);  // a second click during the fade
  c.finish(false);
  EXPECT_EQ(reported_, std::vector<bool>{true});
  if (offer) offer->close();
  // The setting belongs to the session's bus and outlives this test, so it is left on. A test that
  // needs it off switches it off at its start.
  setAccessibilityFromOutside(true);
}

// The whole ceremony by keys alone, through XTest: Tab moves to each control (a pill with
// the button role, its title as its name and a press action), Space or Return presses it,
// typing goes into the fields, and the accessibility offer's Return turns it on.
TEST_F(OnboardingControllerTest, GoneThroughByKeysAlone) {
  if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test session's a11y bus";
  setAccessibilityFromOutside(false);
  AtSpiTrust trust;
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.hasAnswer() && !trust.isTrusted(); }));
  QPointer<QMessageBox> offer;
  OnboardingController& c = make(
      [&] {
        const bool answer = trust.isTrusted();
        trust.refresh();
        return answer;
      },
      [&](QWidget* above) { offer = trust.offerToEnable(above); });
  c.render();
  // xdotool sends keys to whichever window has the keyboard, so the panel must be active before
  // the first one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.panel().window()->isActiveWindow(); }, 10000));
  // True means that xdotool ran and exited with 0, not that the key has arrived. Callers wait for
  // its effect.
  const auto key = [](const char* name) {
    return QProcess::execute("xdotool", {"key", "--delay", "40", name}) == 0;
  };
  // Tabs until the control named `name` has the keyboard, as an operator watching the
  // focus ring would.
  std::string seen;
  // Returns at once, with no Tab sent, if the control already has the keyboard. The focus stops
  // met on the way are gathered in `seen`, to be printed when a search fails.
  const auto tabTo = [&](const QString& name) {
    seen.clear();
    for (int tabs = 0; tabs < 24; ++tabs) {
      QWidget* focus = QApplication::focusWidget();
      seen += (focus ? std::string(focus->metaObject()->className()) + ":" +
                           focus->objectName().toStdString()
                     : std::string("none")) +
              " ";
      if (focus && focus->objectName() == name) return true;
      if (!key("Tab")) return false;
      // Read once the Tab has landed: read earlier on a loaded display, a match could
      // still have a Tab on its way, and the next key would press the stop after it.
      (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != focus; }, 5000);
    }
    // The loop checks before each Tab, so the stop reached by the 24th is checked here.
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->objectName() == name;
  };
  // Counts as done when the step changes or the panel goes away, the latter for the pill that ends
  // the ceremony. A control that does neither, such as the blind switch or a sealed row, has to be
  // worked with tabTo() and key().
  const auto press = [&](const char* title, const char* with = "space") {
    const QString name = QString("pill:") + QString::fromUtf8(title);
    if (!tabTo(name)) return false;
    auto* pill = qobject_cast<PillButton*>(QApplication::focusWidget());
    // The query gives null for a null pill, so each check below tests `a` first and a wrong focus
    // widget fails instead of crashing.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(pill);
    EXPECT_TRUE(a && a->role() == QAccessible::Button) << title;
    EXPECT_TRUE(a && a->text(QAccessible::Name) == QString::fromUtf8(title)) << title;
    EXPECT_TRUE(
        a && a->actionInterface() &&
        a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
        << title;
    // Read before the key goes out, as the wait below compares against it.
    const S before = step();
    return key(with) &&
           QTest::qWaitFor([&] { return step() != before || !c.panel().isVisible(); }, 5000);
  };

  ASSERT_TRUE(press("I understand — continue", "Return"));
  ASSERT_EQ(step(), S::blindProof);
  // The demonstration switch keeps the keyboard as it turns into its other self.
  ASSERT_TRUE(tabTo("blindToggle"));
  ASSERT_TRUE(key("space"));
  const auto toggleReads = [](const char* title) {
    // Asks for the focused widget each time instead of keeping a pointer, so it passes only if the
    // switch still has the keyboard after it changed its title.
    auto* toggle = qobject_cast<PillButton*>(QApplication::focusWidget());
    return toggle && toggle->objectName() == "blindToggle" && toggle->title() == title;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return toggleReads("Let Lumo see again"); }, 5000));
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return toggleReads("Blind Lumo"); }, 5000));
  ASSERT_TRUE(press("It works — continue"));
  ASSERT_EQ(step(), S::sealedSet);
  // A switch row flips by Space.
  ASSERT_TRUE(tabTo("sealed:banking")) << seen;
  auto* row = qobject_cast<SealedToggleRow*>(QApplication::focusWidget());
  ASSERT_NE(row, nullptr);
  // The flip is judged against the state before the key, so the check does not depend on which way
  // the row starts.
  const bool was = row->isOn();
  ASSERT_TRUE(key("space"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return row->isOn() != was; }, 3000));
  ASSERT_TRUE(press("These stay private — continue"));
  ASSERT_EQ(step(), S::nameSpaces);
  auto* first = card()->findChild<CeremonyField*>("firstSpaceField")->field();
  // tabTo() goes by object name, and the name here is on the CeremonyField, while the keyboard
  // goes to the line edit inside it. The loop therefore compares the focused widget itself.
  for (int tabs = 0; tabs < 16 && QApplication::focusWidget() != first; ++tabs) {
    QWidget* before = QApplication::focusWidget();
    key("Tab");
    (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000);
  }
  ASSERT_EQ(QApplication::focusWidget(), first);
  ASSERT_EQ(QProcess::execute("xdotool", {"type", "--delay", "40", "Acme"}), 0);
  // The typed letters arrive one by one, 40 ms apart. Pressing on before all four are in would
  // seed a shorter name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->text() == "Acme"; }, 5000));
  ASSERT_TRUE(press("Seed these", "Return"));
  ASSERT_EQ(step(), S::axExplain);
  EXPECT_TRUE(fs::exists(workspace_.spaceDir("acme") / "SPACE.md"));
  ASSERT_TRUE(press("Grant Accessibility"));
  ASSERT_EQ(step(), S::axDeciding);
  ASSERT_NE(offer, nullptr);
  // The offer opens over the panel, with the keyboard; Return takes its default, Turn on.
  ASSERT_TRUE(QTest::qWaitFor([&] { return offer && offer->isActiveWindow(); }, 10000));
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return step() == S::watching; }, 10000));
  // The offer held the keyboard until now. The last key must wait until the panel is the active
  // window again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c.panel().window()->isActiveWindow(); }, 10000));
  ASSERT_TRUE(press("Let's go", "Return"));
  EXPECT_TRUE(OnboardingState::isDone(workspace_));
  EXPECT_EQ(reported_, std::vector<bool>{true});
  if (offer) offer->close();
  setAccessibilityFromOutside(true);
}

TEST_F(OnboardingControllerTest, ABusThatIsGoneAnswersNotGrantedAndThePollGoesOn) {
  // Points the trust at a bus name that the test takes to have no owner, so no grant can come from
  // it.
  AtSpiTrust gone(QDBusConnection::sessionBus(), nullptr, "org.lumo.NoSuchA11yBus");
  int asked = 0;
  OnboardingController& c = make([&] {
    ++asked;
    const bool answer = gone.isTrusted();
    gone.refresh();
    return answer;
  });
  c.render();
  walkTo(S::axExplain);
  click("Grant Accessibility");
  // `asked` counts every trust question since make(). Reaching three and still being on the
  // deciding card shows that an unanswered question neither grants nor ends anything.
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked >= 3; }, 5000));
  EXPECT_EQ(step(), S::axDeciding);
  EXPECT_TRUE(c.polling());
}

TEST_F(OnboardingControllerTest, DeafAndBackAgain) {
  OnboardingController& c = make();
  c.render();
  walkTo(S::axExplain);
  click("Grant Accessibility");
  EXPECT_EQ(requests_, 1);
  click("Re-open the dialog");
  EXPECT_EQ(requests_, 2);
  ASSERT_TRUE(c.polling());
  click("Continue without it");
  ASSERT_EQ(step(), S::deaf);
  // Going on without the permission leaves the deciding card, and the poll stops with it.
  EXPECT_FALSE(c.polling());

  click("Turn on Accessibility");
  EXPECT_EQ(step(), S::axExplain);
  click("Grant Accessibility");
  click("Continue without it");
  ASSERT_EQ(step(), S::deaf);
  // Granted meanwhile: asking again goes straight to watching, no dialog.
  trusted_ = true;
  click("Turn on Accessibility");
  EXPECT_EQ(step(), S::watching);
  // The requests so far are the first grant, the re-opened dialog and the second grant. The last
  // click found trust already given and added none.
  EXPECT_EQ(requests_, 3);
  // Neither ending card reports by itself; a report comes only when its closing pill is pressed.
  EXPECT_TRUE(reported_.empty());
}

// GNOME on Wayland without a tray: the accessibility step says open Qt apps need a
// restart, and both endings say how to reach Lumo and offer the shortcut, added only on
// the operator's click. An X11 desktop with a tray says none of it.
TEST_F(OnboardingControllerTest, WithoutATrayTheEndingsSayHowToReachLumo) {
  DesktopFacts gnome;
  gnome.desktop = DesktopFacts::Desktop::gnome;
  gnome.trayHost = false;
  gnome.customShortcutSettings = true;
  int added = 0;
  OnboardingController& c = make();
  // Given before render(), so the cards are built with these facts from the start. The lambda
  // stands for adding the shortcut and says that it worked.
  c.setDesktop(gnome, [&added] {
    ++added;
    return true;
  });
  c.render();
  walkTo(S::axExplain);
  ASSERT_NE(label("restartNote"), nullptr);
  EXPECT_TRUE(label("restartNote")->text().contains("already open must be restarted"));
  click("Grant Accessibility");
  click("Continue without it");
  ASSERT_EQ(step(), S::deaf);
  ASSERT_NE(label("noTrayNote"), nullptr);
  // Compared with the text from DesktopReach, so a new wording there needs no change here.
  EXPECT_EQ(label("noTrayNote")->text().toStdString(), DesktopReach::noTrayNote(gnome));

  trusted_ = true;
  click("Turn on Accessibility");
  ASSERT_EQ(step(), S::watching);
  ASSERT_NE(label("noTrayNote"), nullptr);
  EXPECT_EQ(added, 0) << "nothing is added before the operator says yes";
  // The outcome label exists from the start but is hidden. isVisibleTo(card()) asks whether it
  // would show along with its card, whatever the state of the panel around it.
  EXPECT_FALSE(label("shortcutOutcome")->isVisibleTo(card()));
  click("Add a shortcut for Lumo");
  EXPECT_EQ(added, 1);
  EXPECT_TRUE(label("shortcutOutcome")->isVisibleTo(card()));
  EXPECT_TRUE(label("shortcutOutcome")->text().startsWith("Added"));
  // The panel grows to hold the line, so nothing on the card is squeezed over another.
  QWidget* ending = card();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return ending->height() >= ending->heightForWidth(ending->width()); }, 10000))
      << ending->height() << " px for " << ending->heightForWidth(ending->width());

  // Trust has to be withdrawn before the second walk, or the skip at the end of it would jump over
  // axExplain to watching.
  trusted_ = false;
  // This replaces the first controller, so `c` must not be used below. With no setDesktop() call
  // the new one has the default facts, which bring none of the notes.
  OnboardingController& x11 = make();
  x11.render();
  walkTo(S::axExplain);
  EXPECT_EQ(label("restartNote"), nullptr);
  // Granted only once the explanation is on show. The wait below accepts the move to watching
  // whether it comes with the click or with a later poll.
  trusted_ = true;
  click("Grant Accessibility");
  ASSERT_TRUE(QTest::qWaitFor([&] { return step() == S::watching; }, 10000));
  EXPECT_EQ(label("noTrayNote"), nullptr);
  EXPECT_EQ(card()->findChild<PillButton*>("addShortcut"), nullptr);
}

TEST_F(OnboardingControllerTest, KeepingItDeafStillMarksTheWorkspaceOnce) {
  OnboardingController& c = make();
  c.render();
  walkTo(S::axExplain);
  click("Grant Accessibility");
  click("Continue without it");
  click("Keep Lumo deaf for now");
  // Refusing the permission is also a way to complete the ceremony: the marker is written as after
  // a grant, and only the reported value differs.
  EXPECT_EQ(reported_, std::vector<bool>{false});
  EXPECT_TRUE(OnboardingState::isDone(workspace_));
  EXPECT_TRUE(c.completed());
}

TEST_F(OnboardingControllerTest, AlreadyTrustedSkipsTheExplanationAndTheDialog) {
  // Set before the first card, so the trust check that follows the spaces step finds it and moves
  // to watching without a dialog or a poll.
  trusted_ = true;
  OnboardingController& c = make();
  c.render();
  walkTo(S::nameSpaces);
  click("Skip — Lumo will learn as I work");
  EXPECT_EQ(step(), S::watching);
  EXPECT_EQ(requests_, 0);
  EXPECT_FALSE(c.polling());
}

TEST_F(OnboardingControllerTest, TheBlindProofGatesItsContinue) {
  OnboardingController& c = make();
  c.render();
  // Guarded because this pill belongs to a card that is on its way out after the next click and
  // may be deleted at any time.
  QPointer<PillButton> consent = card()->findChild<PillButton*>("pill:I understand — continue");
  ASSERT_NE(consent, nullptr);
  click("I understand — continue");
  ASSERT_EQ(step(), S::blindProof);
  // A double click lands on the welcome card while it fades out: refused.
  if (consent) QTest::mouseClick(consent, Qt::LeftButton, {}, consent->rect().center());
  EXPECT_EQ(step(), S::blindProof);
  click("It works — continue");
  EXPECT_EQ(step(), S::blindProof) << "ignored before the switch was tried";

  // These pointers stay good for the rest of the proof: the switch changes the card in place, and
  // a card is replaced only when the step moves.
  auto* mark = card()->findChild<CeremonyMarkView*>();
  QLabel* proof = label("proofLine");
  click("Blind Lumo");
  EXPECT_EQ(mark->look(), CeremonyMarkView::Look::struck);
  EXPECT_EQ(proof->text(), "last write · paused");
  EXPECT_EQ(proof->palette().color(QPalette::WindowText), Palette::amber());
  click("It works — continue");
  EXPECT_EQ(step(), S::blindProof) << "still ignored after only blinding";

  click("Let Lumo see again");
  EXPECT_EQ(mark->look(), CeremonyMarkView::Look::open);
  EXPECT_EQ(proof->text(), "watching · ready");
  EXPECT_EQ(proof->palette().color(QPalette::WindowText), Palette::green());
  click("Blind Lumo");  // proved stays proved
  click("It works — continue");
  EXPECT_EQ(step(), S::sealedSet);
  (void)c;
}

TEST_F(OnboardingControllerTest, SwitchesAndAddedAppsAreSavedOverWhateverWasThere) {
  SealedSetConfig before = SealedSetConfig::defaultOn();
  // Stores a set with every category off. The rows are still expected to be on, so the card starts
  // from the defaults and not from the saved file.
  for (const auto& category : SealedSetConfig::categories()) before.setEnabled(category.id, false);
  ASSERT_TRUE(before.save(workspace_.agentDir()));

  OnboardingController& c = make();
  c.render();
  walkTo(S::sealedSet);
  const auto rows = card()->findChildren<SealedToggleRow*>();
  ASSERT_EQ(rows.size(), qsizetype(SealedSetConfig::categories().size()));
  for (auto* row : rows) EXPECT_TRUE(row->isOn()) << row->label().toStdString();
  // Switches off the first row, which is taken to be the first category. The check of the saved
  // set at the end relies on rows and categories() having the same order.
  QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(20, 10));

  const std::string longId(1024, 'x');
  auto* field = card()->findChild<CeremonyField*>("addAppField")->field();
  // Five entries leave two apps: the empty and the blank one are dropped, the padded id is
  // trimmed, its repeat is not added again, and the 1024-character id is taken whole. The field is
  // emptied in each case.
  for (const std::string& typed :
       {std::string(""), std::string("   "), std::string("  org.keepassxc.KeePassXC  "),
        std::string("org.keepassxc.KeePassXC"), longId}) {
    field->setText(QString::fromStdString(typed));
    click("Add");
    EXPECT_TRUE(field->text().isEmpty()) << typed;
  }
  const auto listed = card()->findChildren<QLabel*>("addedApp");
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0]->text(), "• org.keepassxc.KeePassXC  — never watched");
  // A very long id must not ask for more width than the panel has.
  EXPECT_LE(listed[1]->sizeHint().width(), CeremonyPanel::kWidth);

  click("These stay private — continue");
  EXPECT_EQ(step(), S::nameSpaces);
  const auto saved = SealedSetConfig::load(workspace_.agentDir());
  // The saved ids are complete and in the order they were added, however the long one is shown on
  // the card.
  EXPECT_EQ(saved.customBlockedBundleIDs,
            (std::vector<std::string>{"org.keepassxc.KeePassXC", longId}));
  for (const auto& category : SealedSetConfig::categories()) {
    EXPECT_EQ(saved.isEnabled(category.id), category.id != SealedSetConfig::categories()[0].id)
        << category.id;
  }
}

// Return in the field adds, as the button does; fifty added apps scroll in a list of their
// own instead of squeezing their lines together or pushing the card's button off the screen.
TEST_F(OnboardingControllerTest, ReturnAddsAndManyAddedAppsScroll) {
  OnboardingController& c = make();
  c.render();
  walkTo(S::sealedSet);
  auto* field = card()->findChild<CeremonyField*>("addAppField")->field();
  for (int i = 0; i < 50; ++i) {
    field->setText(QStringLiteral("org.example.App%1").arg(i));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty()) << i;
  }
  // Lets pending layout work run, so the positions read below are those after the last app was
  // added.
  QCoreApplication::processEvents();
  const auto listed = card()->findChildren<QLabel*>("addedApp");
  ASSERT_EQ(listed.size(), 50);
  for (qsizetype i = 1; i < listed.size(); ++i) {
    // QRect::bottom() is the top plus the height minus one, so lines that just touch pass and
    // lines that overlap by more than a single pixel row fail.
    EXPECT_GE(listed[i]->geometry().top(), listed[i - 1]->geometry().bottom()) << i;
  }
  auto* scroll = card()->findChild<QScrollArea*>("addedAppsScroll");
  ASSERT_NE(scroll, nullptr);
  // A maximum above zero means that the list is taller than its viewport, so there is something to
  // scroll.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  const QWidget& panel = *c.panel().window();
  const QRect screen = panel.screen()->availableGeometry();
  EXPECT_LE(panel.height(), screen.height());
  const PillButton* next = nullptr;
  for (auto* pill : card()->findChildren<PillButton*>()) {
    if (pill->title() == "These stay private — continue") next = pill;
  }
  ASSERT_NE(next, nullptr);
  // The pill's rectangle is moved into the panel's coordinates, because its own geometry is
  // relative to its parent. contains() then asks for the whole pill, not just a corner.
  const QRect onPanel(next->mapTo(&panel, QPoint(0, 0)), next->size());
  EXPECT_TRUE(panel.rect().contains(onPanel)) << "the continue button is off its panel";
}

TEST_F(OnboardingControllerTest, AnUndecodableSealedSetIsSetAsideNotOverwritten) {
  // Stands for a damaged file from an earlier run. Saving the new set must not destroy it.
  writeFileAtomically(workspace_.agentDir() / "sealed-set.json", "{not json");
  OnboardingController& c = make();
  c.render();
  walkTo(S::sealedSet);
  click("These stay private — continue");
  bool setAside = false;
  for (const auto& entry : fs::directory_iterator(workspace_.agentDir())) {
    // Only the start of the name is compared, as the rest of it is not fixed by this test.
    setAside |= entry.path().filename().string().starts_with("sealed-set.json.corrupt-");
  }
  EXPECT_TRUE(setAside);
  // The regular file now holds the set from the card, which equals the defaults since no row was
  // touched.
  EXPECT_EQ(SealedSetConfig::load(workspace_.agentDir()), SealedSetConfig::defaultOn());
  (void)c;
}

// Each added app takes a line under the field, and the panel grows for it: nothing of the
// card is squeezed over the switch list (a line not yet shown when the panel was fitted left
// the card short, and the field slid up over the last switch).
TEST_F(OnboardingControllerTest, AddedAppsGrowThePanelWithoutCoveringTheList) {
  OnboardingController& c = make();
  c.render();
  walkTo(S::sealedSet);
  auto* field = card()->findChild<CeremonyField*>("addAppField");
  auto* list = card()->findChild<QWidget*>("shrinkingList");
  ASSERT_TRUE(field && list);
  for (const char* id : {"org.example.Notes", "org.example.Mail"}) {
    QTest::keyClicks(field->field(), id);
    click("Add");
    // The panel grows to its fitted frame (a short slide); a card left short never gets
    // there, and shows its items drawn over each other.
    const bool fitted = QTest::qWaitFor(
        [&] { return c.panel().window()->geometry() == c.panel().fittedFrame(); }, 5000);
    EXPECT_TRUE(fitted) << id << ": the panel is not the height its card needs ("
                        << c.panel().window()->geometry().height() << " against "
                        << c.panel().fittedFrame().height() << ")";
    // bottom() is the last pixel row of the list, so the field may start one row below it at the
    // earliest.
    EXPECT_GE(field->geometry().top(), list->geometry().bottom() + 1)
        << id << ": the field (" << field->geometry().top() << ") over the list (bottom "
        << list->geometry().bottom() << ")";
    for (auto* line : card()->findChildren<QLabel*>("addedApp")) {
      EXPECT_TRUE(line->isVisible()) << id;
      // The lower edge of the line, in the card's coordinates, has to lie within the card; a
      // visible line can still be cut off.
      EXPECT_LE(line->mapTo(card(), QPoint(0, line->height())).y(), card()->height()) << id;
    }
    const auto children = card()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto* a : children) {
      for (auto* b : children) {
        // Ordering the two pointers takes each pair once and never compares a widget with itself.
        // Hidden children may keep old positions, so they are left out.
        if (a < b && a->isVisible() && b->isVisible()) {
          EXPECT_TRUE((a->geometry() & b->geometry()).isEmpty())
              << id << ": " << a->objectName().toStdString() << " and "
              << b->objectName().toStdString() << " overlap";
        }
      }
    }
  }
  EXPECT_EQ(card()->findChildren<QLabel*>("addedApp").size(), 2);
}

TEST_F(OnboardingControllerTest, SeedingSpacesWithTheCollisionLine) {
  // A space that is there beforehand, with a name and role of its own. Its SPACE.md is kept to
  // show later that seeding leaves it as it was.
  workspace_.ensureSpace("larkspur", "Larkspur Original", "vendor", CloudPolicy::cloudOK);
  const auto existing = readFile(workspace_.spaceDir("larkspur") / "SPACE.md");
  OnboardingController& c = make();
  c.render();
  walkTo(S::nameSpaces);
  auto* first = card()->findChild<CeremonyField*>("firstSpaceField")->field();
  auto* second = card()->findChild<CeremonyField*>("secondSpaceField")->field();
  QLabel* error = label("spaceError");
  EXPECT_TRUE(error->isHidden());

  // The name is trimmed and turned into a folder id: \" Acme Co \" gives acme-co, the same as the
  // second field, so the two collide.
  QTest::keyClicks(first, " Acme Co ");
  QTest::keyClicks(second, "acme-co");
  click("Seed these");
  EXPECT_EQ(step(), S::nameSpaces);
  EXPECT_FALSE(error->isHidden());
  EXPECT_EQ(error->text(),
            "Those two names land in the same place — make them distinct (or skip).");
  EXPECT_EQ(error->palette().color(QPalette::WindowText), Palette::amber());
  // The collision is found before anything is written; not even the first of the two names gets a
  // folder.
  EXPECT_FALSE(fs::exists(workspace_.spacesDir() / "acme-co"));

  // \"Larkspur\" gives larkspur, which exists already. That is no error: the step moves on, and
  // the listing holds two spaces rather than three.
  second->setText("Larkspur");
  click("Seed these");
  EXPECT_EQ(step(), S::axExplain);
  const auto spaces = workspace_.listSpaces();
  ASSERT_EQ(spaces.size(), 2u);
  EXPECT_EQ(spaces[0].id, "acme-co");
  EXPECT_EQ(spaces[0].role, "client");
  EXPECT_EQ(spaces[0].policy, CloudPolicy::redacted);
  EXPECT_EQ(workspace_.spaceDisplay("acme-co"), "Acme Co");
  // Its header says the person named it; Lumo proposed nothing.
  const auto header = readFile(workspace_.spaceDir("acme-co") / "SPACE.md").value_or("");
  EXPECT_NE(header.find("You named this space."), std::string::npos) << header;
  EXPECT_EQ(header.find("Lumo proposed"), std::string::npos) << header;
  EXPECT_EQ(readFile(workspace_.spaceDir("larkspur") / "SPACE.md"), existing);
  // Its name is its first signal, so a window titled with it is found in it.
  const auto seeded = SignalsStore(workspace_).load("acme-co");
  ASSERT_TRUE(seeded);
  // The signal is the trimmed name as typed, not the id acme-co, since it is matched against
  // window titles.
  EXPECT_EQ(seeded->titleSubstrings, std::vector<std::string>{"Acme Co"});
}

TEST_F(OnboardingControllerTest, NamesThatMakeNoFolderAreSkipped) {
  struct Case {
    std::string first, second;
  };
  // Path characters, bare punctuation, a name of 300 characters (the usual Linux file systems stop
  // at 255 bytes) and a NUL. The NUL needs its length given, because a plain literal would end
  // before it and be empty.
  const Case cases[] = {
      {"/", ".."}, {"!!!", ""}, {std::string(300, 'q'), ""}, {std::string("\0", 1), "   "}};
  for (const Case& c : cases) {
    test::TempDir dir;
    Workspace workspace(dir.path());
    workspace.scaffold("tester");
    OnboardingController controller(
        workspace, [] { return false; }, [](QWidget*) {}, [](bool) {});
    // Brings up the fields without the walk, which lets commitSpaces() be called directly on each
    // case.
    controller.preview(S::nameSpaces);
    QWidget* shown = controller.panel().current();
    shown->findChild<CeremonyField*>("firstSpaceField")
        ->field()
        ->setText(QString::fromStdString(c.first));
    shown->findChild<CeremonyField*>("secondSpaceField")
        ->field()
        ->setText(QString::fromStdString(c.second));
    controller.commitSpaces();
    // The length marks the failing case, 1, 3, 300 or 1, as the names themselves may not print.
    // Moving on to axExplain shows that an unusable name does not hold the operator up.
    EXPECT_EQ(controller.ceremony().step, S::axExplain) << c.first.size();
    EXPECT_TRUE(workspace.listSpaces().empty()) << c.first.size();
  }
}

TEST_F(OnboardingControllerTest, KeysNeitherCloseNorSkipAndFieldsStillType) {
  OnboardingController& c = make();
  c.render();
  KeyForwardingPanel* window = c.panel().window();
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_Q, Qt::Key_Tab}) {
    // Sent to the window itself and not to a pill, so what is tested is how the panel treats keys
    // that no control has taken. Each goes once plain and once with Control, which covers Ctrl+Q.
    QTest::keyClick(window, key);
    QTest::keyClick(window, key, Qt::ControlModifier);
  }
  EXPECT_EQ(step(), S::welcome);
  EXPECT_TRUE(window->isVisible());

  walkTo(S::nameSpaces);
  auto* first = card()->findChild<CeremonyField*>("firstSpaceField")->field();
  QTest::keyClicks(first, "Vantry");
  // Escape in a field must neither clear it nor leave the step.
  QTest::keyClick(first, Qt::Key_Escape);
  EXPECT_EQ(first->text(), "Vantry");
  EXPECT_EQ(step(), S::nameSpaces);
}

TEST_F(OnboardingControllerTest, TearingDownStopsThePollAndTakesThePanelDown) {
  OnboardingController& c = make();
  c.render();
  walkTo(S::axExplain);
  click("Grant Accessibility");
  ASSERT_TRUE(c.polling());
  c.tearDown();
  EXPECT_FALSE(c.polling());
  EXPECT_FALSE(c.panel().isVisible());
  // tearDown() is not an ending: the poll and the panel are gone, but the workspace stays
  // unmarked.
  EXPECT_FALSE(OnboardingState::isDone(workspace_));
}

// Every card as the operator sees it, written for people to look at.
// A card's buttons read at the size of the text they finish, on every card.
TEST_F(OnboardingControllerTest, PillsAreTheSizeOfTheTextTheyFinish) {
  // QFontInfo gives the size of the font in use. QFont::pixelSize() would return -1 for a font
  // that was set in points.
  const int pill = QFontInfo(PillButton::titleFont()).pixelSize();
  for (S step : CeremonySteps::all) {
    OnboardingController controller(
        workspace_, [] { return false; }, [](QWidget*) {}, [](bool) {});
    controller.preview(step);
    QWidget* shown = controller.panel().current();
    ASSERT_NE(shown, nullptr);
    for (auto* body : shown->findChildren<QLabel*>("ceremonyBody")) {
      EXPECT_EQ(QFontInfo(body->font()).pixelSize(), pill)
          << toString(step) << ": \"" << body->text().left(30).toStdString() << "\"";
    }
  }
}

TEST_F(OnboardingControllerTest, EveryCardRendersToAPng) {
  const char* dirEnv = std::getenv("LUMO_CARD_DIR");
  // An unset or empty LUMO_CARD_DIR falls back to a folder under the system's temporary directory.
  // The pictures stay there after the run, and the next run writes over them.
  const fs::path out =
      dirEnv && *dirEnv ? fs::path(dirEnv) : fs::temp_directory_path() / "lumo-ceremony-cards";
  fs::create_directories(out);
  for (S step : CeremonySteps::all) {
    OnboardingController controller(
        workspace_, [] { return false; }, [](QWidget*) {}, [](bool) {});
    controller.preview(step);
    KeyForwardingPanel* window = controller.panel().window();
    // The picture and the sizes are taken only once the window is up and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->width(), CeremonyPanel::kWidth);
    EXPECT_GE(window->height(), CeremonyPanel::kMinHeight);
    const QImage image = window->grab().toImage();
    const fs::path file = out / ("cer-" + std::string(toString(step)) + ".png");
    EXPECT_TRUE(image.save(QString::fromStdString(file.string()))) << file;
  }
}

// The last line of each paragraph of `label`, as it wraps at its width, when it holds one
// word alone under others.
QStringList lonelyWords(const QLabel& label) {
  QStringList out;
  // The width inside the label's margins is the width its text wraps at, so margins that narrow a
  // body are taken into account.
  const int width = label.contentsRect().width();
  // Each paragraph is laid out alone, so a short last line counts against its own paragraph and
  // not only at the end of the text.
  for (const QString& paragraph : label.text().split('\n')) {
    QTextLayout layout(paragraph, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    QString last;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Setting the width is what fills the line with text, so it has to come before the line's
      // start and length are read.
      line.setLineWidth(width);
      ++lines;
      last = paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // A paragraph of one line may well be one word. \"one two three\" broken after \"two\" gives
    // \"three\"; broken after \"one\" its last line holds a space and passes. The trim matters, as
    // a trailing space would hide a lone word.
    if (lines > 1 && !last.contains(' ')) out.push_back(last);
  }
  return out;
}

// Centred bodies wrap to lines of even length, so none leaves a word alone on its last line,
// also when a body's text changes later (the shortcut's outcome); a left-aligned list keeps
// the card's whole width.
TEST_F(OnboardingControllerTest, BodiesLeaveNoWordAloneOnTheirLastLine) {
  DesktopFacts gnome;  // with the notes and the shortcut's outcome of a desktop without a tray
  gnome.desktop = DesktopFacts::Desktop::gnome;
  gnome.trayHost = false;
  gnome.customShortcutSettings = true;
  // Counted so that the test cannot pass by finding no labels to check.
  int centred = 0, left = 0;
  for (S step : CeremonySteps::all) {
    OnboardingController controller(
        workspace_, [] { return false; }, [](QWidget*) {}, [](bool) {});
    controller.setDesktop(gnome, [] { return true; });
    controller.preview(step);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.panel().window()));
    QWidget* shown = controller.panel().current();
    // Later texts: the shortcut's outcome, and a line of the list of apps never watched.
    if (auto* add = shown->findChild<PillButton*>("addShortcut")) {
      // Fills in the shortcut's outcome after the card was laid out, so the wrapping of a late
      // text is checked too.
      QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    }
    if (auto* field = shown->findChild<CeremonyField*>("addAppField")) {
      field->field()->setText("org.example.an-application-with-a-long-name");
      auto* add = shown->findChild<PillButton*>("pill:Add");
      ASSERT_NE(add, nullptr);
      QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    }
    // Handling one layout request can post another, for instance when a new text changes a label's
    // height and then its parent's. Three rounds let these settle before anything is measured.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QCoreApplication::processEvents();
    }
    for (auto* label : shown->findChildren<QLabel*>()) {
      // Hidden or empty labels have no wrapping that an operator could see.
      if (!label->isVisibleTo(shown) || label->text().isEmpty()) continue;
      const std::string where = std::string(toString(step)) + " " +
                                label->objectName().toStdString() + ": \"" +
                                label->text().left(40).toStdString() + "\"";
      if (label->wordWrap() && (label->alignment() & Qt::AlignHCenter)) {
        ++centred;
        EXPECT_TRUE(lonelyWords(*label).isEmpty())
            << where << " leaves \"" << lonelyWords(*label).join(", ").toStdString() << "\"";
      } else if (label->alignment() & Qt::AlignLeft) {
        ++left;
        // Zero margins on all four sides mean that a left-aligned text has not been narrowed the
        // way a centred body may be.
        EXPECT_EQ(label->contentsMargins(), QMargins()) << where;
      }
    }
  }
  EXPECT_GE(centred, 10);
  EXPECT_GE(left, 1);
}

}  // namespace
}  // namespace lumo
