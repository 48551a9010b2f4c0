/*
 * Runs the desktop access and the inserter built on it against real probe windows in a live test
 * session, so focus, accessibility reads and the clipboard are the desktop's own. The insertion
 * tests share one path: open a probe, capture its focused field as a target, act on that target
 * through the inserter, then read the field back. Between capture and action they change the
 * conditions, with a second window or a stopped process, to show that a stale or unknown target is
 * refused. The clipboard test needs no probe and goes to the desktop access directly.
 */
#include "app/platform/inserter/LinuxDesktopAccess.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <csignal>

#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/x11/X11Desktop.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace lumo {
namespace {

using test::Probe;

struct LinuxDesktopAccessTest : ::testing::Test {
  void SetUp() override {
    // A skip here also keeps the test body from running, so no test meets the pointers below while
    // they are still null.
    if (!std::getenv("LUMO_TEST_DISPLAY"))
      GTEST_SKIP() << "needs the test session (scripts/run-tests)";
    test::qtApp();
    x11 = std::make_shared<X11Desktop>();
    desktop = std::make_shared<LinuxDesktopAccess>(x11, DesktopEntryIndex{});
    inserter = std::make_shared<AccessibilityInserter>(desktop);
  }

  // Only the secure subrole asks the probe for a password field; any other string, the empty one
  // included, asks for an ordinary one.
  std::optional<InsertTarget> targetOnceFocused(const Probe& probe, const std::string& subrole) {
    return probe.focusedTarget(*inserter, subrole == InsertPolicy::secureSubrole);
  }

  std::shared_ptr<X11Desktop> x11;
  std::shared_ptr<LinuxDesktopAccess> desktop;
  std::shared_ptr<AccessibilityInserter> inserter;
};

TEST_F(LinuxDesktopAccessTest, TypesIntoTheFocusedFieldAndTakesItBack) {
  Probe probe({"--title", "Reply probe", "--edit", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = targetOnceFocused(probe, "");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->windowTitle, "Reply probe");
  EXPECT_TRUE(inserter->focusedFieldIsEditable());
  // The count is in characters as a reader sees them: a space, six letters, a space and one emoji
  // make 9, though the emoji with its skin tone is two code points.
  EXPECT_EQ(inserter->insert(" thanks 👋🏽", *target), InsertOutcome::inserted(9));
  const auto typed = inserter->focusedFieldText();
  ASSERT_TRUE(typed);
  EXPECT_NE(typed->find("thanks 👋🏽"), std::string::npos) << *typed;
  // The second argument is the text the field must still hold for the restore to go ahead; the
  // last call below names a text that is not there and is refused.
  EXPECT_EQ(inserter->restoreField("Hi,", *typed, *target),
            AccessibilityInserter::RestoreOutcome::restored());
  EXPECT_EQ(inserter->focusedFieldText(), "Hi,");
  EXPECT_EQ(inserter->restoreField("", "something else", *target),
            AccessibilityInserter::RestoreOutcome::refused("the field changed"));
}

TEST_F(LinuxDesktopAccessTest, NeverTouchesAPasswordField) {
  Probe probe({"--title", "Sign in probe", "--password", "hunter22", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = targetOnceFocused(probe, "AXSecureTextField");
  ASSERT_TRUE(target);
  // No value at all, rather than an empty string, so a caller can tell a withheld field from an
  // empty one.
  EXPECT_EQ(inserter->focusedFieldText(), std::nullopt);
  EXPECT_EQ(inserter->insert("x", *target), InsertOutcome::blocked("secure field"));
}

TEST_F(LinuxDesktopAccessTest, RefusesWhenFocusMoved) {
  Probe first({"--title", "First probe", "--edit", "a", "--focus-edit"});
  ASSERT_TRUE(first.ok());
  const auto target = targetOnceFocused(first, "");
  ASSERT_TRUE(target);
  Probe second({"--title", "Second probe", "--edit", "b", "--focus-edit"});
  ASSERT_TRUE(second.ok());
  // The insert must wait for this: while the first probe still had the focus, its target would be
  // valid and the text would go in.
  ASSERT_TRUE(targetOnceFocused(second, ""));
  EXPECT_EQ(inserter->insert("x", *target), InsertOutcome::noField("focus moved"));
  EXPECT_EQ(inserter->focusedFieldText(), "b");
}

// A window that does not answer the accessibility bus (its process stopped, as a loaded
// machine or a program still building its tree leaves it for a moment) holds an unknown
// field, not none: the click's capture and the undo say so and touch nothing, and the reply
// for that capture is refused as a field not named in time once the window answers again.
TEST_F(LinuxDesktopAccessTest, TellsAWindowThatDoesNotAnswerFromOneWithNoField) {
  Probe probe({"--title", "Stalled probe", "--edit", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = targetOnceFocused(probe, "");
  ASSERT_TRUE(target);
  ASSERT_EQ(::kill(probe.pid(), SIGSTOP), 0);
  // All three results are gathered before any is checked, since a failing ASSERT returns at once
  // and would leave the probe stopped.
  const auto lookup = desktop->lookUpFocusedOf(*target);
  const auto captured = inserter->currentTarget();
  const auto undone = inserter->restoreField("Hi,", "Hi, thanks", *target);
  ::kill(probe.pid(), SIGCONT);
  EXPECT_FALSE(lookup.element);
  EXPECT_TRUE(lookup.unanswered);
  EXPECT_EQ(undone,
            AccessibilityInserter::RestoreOutcome::refused(AccessibilityInserter::fieldUnanswered));
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->pid, probe.pid());
  EXPECT_FALSE(captured->element);
  EXPECT_TRUE(captured->elementUnanswered);
  EXPECT_EQ(inserter->insert(" thanks", *captured),
            InsertOutcome::noField(AccessibilityInserter::pointedFieldUnanswered));
  EXPECT_EQ(probe.fieldText(), "Hi,");
  const auto again = desktop->lookUpFocusedOf(*target);
  ASSERT_TRUE(again.element);
  EXPECT_EQ(again.element->identity(), target->element);
  EXPECT_FALSE(again.unanswered);
}

TEST_F(LinuxDesktopAccessTest, ConcealedClipboardKeepsItsFormats) {
  const ClipboardContents contents = {{"text/plain", "operator's copy"},
                                      {"text/html", "<b>copy</b>"}};
  desktop->setClipboard(contents);
  const auto back = desktop->clipboard().value_or(ClipboardContents{});
  // Each format is looked up by itself because the clipboard may list others too, or in another
  // order.
  for (const auto& format : contents) {
    EXPECT_NE(std::find(back.begin(), back.end(), format), back.end()) << format.mimeType;
  }
  desktop->setConcealedClipboard("reply");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->text(), "reply");
  EXPECT_TRUE(data->hasFormat(ClipboardHygiene::concealed));
  EXPECT_EQ(data->data(ClipboardHygiene::passwordManagerHint), "secret");
  desktop->setClipboard({});
  // The clipboard's data is fetched anew, since the pointer taken above may not outlive the change
  // of contents.
  EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasText());
}

}  // namespace
}  // namespace lumo
