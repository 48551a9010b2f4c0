/*
 * Drives real cards through their public methods and by pressing child widgets found by object
 * name, then checks titles, callbacks, notes and the scroll bar. The names set in the card's
 * constructor are therefore relied on here.
 */
#include "app/cards/CallListeningView.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include "app/cards/ClickView.hpp"
#include "app/island/PngFiles.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

TEST(CallListeningView, PauseWarningNudgeAndNotes) {
  // Comes first because a QWidget cannot be created without a QApplication.
  test::qtApp();
  CallListeningView card("Acme", {"Dana"});
  EXPECT_EQ(card.title(), "Lumo is listening");
  EXPECT_EQ(card.accessibleName(),
            "Lumo is listening — Acme with Dana. Your notes, then Lumo fills in the rest.");
  std::vector<bool> toggles;
  card.onArmToggle = [&](bool armed) { toggles.push_back(armed); };
  card.findChild<ClickView*>("armArea")->press();
  EXPECT_FALSE(card.isArmed());
  EXPECT_EQ(card.title(), "Paused — not listening");
  card.findChild<ClickView*>("armArea")->press();
  EXPECT_EQ(toggles, (std::vector<bool>{false, true}));
  card.reflectResumeFailed();
  EXPECT_EQ(card.title(), "Paused — mic didn’t come back");
  EXPECT_EQ(toggles.size(), 2u);  // the host's own failure is not an operator toggle
  // Arms the card again: clearCaptureWarning further down restores the listening title only on an
  // armed card.
  card.toggleArmed();

  std::vector<std::string> opened;
  card.onOpenFix = [&](const std::string& link) { opened.push_back(link); };
  card.setConflictNudge("listening · 3m · 2 caught");
  // isHidden() is asked because the card is never shown, which would make isVisible() false in any
  // case.
  EXPECT_FALSE(card.nudgeChip()->isHidden());
  card.showCaptureWarning(
      "Lumo can’t hear this call", "Audio is reaching Lumo but it’s silent.",
      "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
  EXPECT_TRUE(card.warningActive());
  EXPECT_TRUE(card.nudgeChip()->isHidden());
  EXPECT_EQ(card.title(), "Lumo can’t hear this call");
  card.findChild<ClickView*>("warningBanner")->press();
  EXPECT_EQ(opened.size(), 1u);
  card.clearCaptureWarning();
  EXPECT_FALSE(card.warningActive());
  EXPECT_EQ(card.title(), "Lumo is listening");
  // The warning has already hidden the chip; this checks that an empty string does not bring it
  // back.
  card.setConflictNudge("");
  EXPECT_TRUE(card.nudgeChip()->isHidden());

  std::vector<std::string> notes;
  card.onNotesChanged = [&](const std::string& t) { notes.push_back(t); };
  // Holds both an empty line and a line of two blanks: the callback gets the text unchanged, while
  // noteLines() drops only the empty one.
  card.notepad()->setPlainText("call Dana\n\n  \nbudget 4k");
  EXPECT_EQ(notes.back(), "call Dana\n\n  \nbudget 4k");
  EXPECT_EQ(card.noteLines(), (std::vector<std::string>{"call Dana", "  ", "budget 4k"}));
}

// A card drawn into an image without ever being on the screen (a preview) is drawn as it
// settles: a few lines of notes show no scroll bar with nothing to scroll, and notes
// longer than the box scroll.
TEST(CallListeningView, ItsImageShowsTheNotesScrollOnlyWhenTheyOverflow) {
  test::qtApp();
  for (const auto& [notes, scrolls] : std::vector<std::pair<QString, bool>>{
           {"Hollis wants the SOW by Friday\nthey're comparing us to a competitor", false},
           {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12", true}}) {
    CallListeningView card("Acme", {"Dana"});
    card.notepad()->setPlainText(notes);
    // Taken before the bar is read, so the check sees the state the image was drawn in.
    const QImage image = PngFiles::settledGrab(card);
    EXPECT_FALSE(image.isNull());
    const QScrollBar* bar = card.notepad()->verticalScrollBar();
    // isVisibleTo asks whether the bar would show if the card did, which works for a card that
    // stays off screen.
    EXPECT_EQ(bar->isVisibleTo(&card), scrolls)
        << notes.toStdString() << " (range " << bar->minimum() << ".." << bar->maximum() << ")";
  }
}

}  // namespace
}  // namespace lumo
