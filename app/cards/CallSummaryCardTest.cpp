/*
 * Builds real cards and transcripts with no window shown, drives them through their public
 * methods, and compares texts, object names and recorded callbacks. Child widgets are found by
 * object name, so those names are part of what is checked. The long card test is one sequence
 * sharing a single card: each step starts from the state the last one left, so its steps can't be
 * reordered freely.
 */
#include "app/cards/CallSummaryCard.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include "app/cards/ClickView.hpp"
#include "app/cards/TranscriptWindow.hpp"
#include "app/island/PillButton.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// The defaults make an undated "i_owe" commitment, the one kind here that gets due-date chips; a
// date or "they_owe" takes them away.
StoredCommitment owed(std::string d, std::string direction = "i_owe",
                      std::optional<std::string> due = std::nullopt) {
  StoredCommitment c;
  c.description = std::move(d);
  c.direction = std::move(direction);
  c.dueDate = std::move(due);
  return c;
}

TEST(CallSummaryCard, AnUnresolvedCallOffersRoutingOnly) {
  test::qtApp();
  CallSummaryCard card(CallArtifact{std::nullopt, "unresolved", {}, {}}, "today 12:56",
                       "2026-07-13");
  EXPECT_EQ(card.findChild<QLabel*>("routing")->text(), "→ kept on-device");
  EXPECT_EQ(card.findChild<QWidget*>("routingRow")->accessibleName(),
            "Kept on-device — no destination. Route this call to a space.");
  EXPECT_TRUE(card.findChild<QLabel*>("explainer"));
  EXPECT_FALSE(card.sendButton());
  EXPECT_TRUE(card.rows().isEmpty());
  EXPECT_TRUE(card.spokenSummary().endsWith("→ kept on-device"));
  EXPECT_EQ(card.findChild<QLabel*>("secondLine")->text(), "today 12:56");
  int routed = 0;
  // Set after construction, so the button has to look the callback up when it is pressed, not when
  // the card is built.
  card.onCorrectRouting = [&] { ++routed; };
  card.findChild<ClickView*>("routeButton")->press();
  EXPECT_EQ(routed, 1);
}

TEST(CallSummaryCard, RowsChipsDraftAndSend) {
  test::qtApp();
  CallArtifact a{"acme",
                 "Acme",
                 {owed("send deck"), owed("call back", "i_owe", "2026-07-20")},
                 {owed("sign SOW", "they_owe")}};
  a.participants = {"Dana", "Lee"};
  a.language = CallLanguage::mixed;
  // Five decisions go in and three labels are expected, so the card caps the list.
  a.decisions = {"a", "b", "c", "d", "e"};
  a.fusedNotes = {{"mine", FusedLine::Origin::human}, {"theirs", FusedLine::Origin::ai, 0}};
  a.draftFollowUp = "Hi Dana";
  std::vector<std::pair<std::string, bool>> toggles;
  std::vector<CallTriage::Choice> picks;
  // Captured by reference: changing it later changes the answer, but the button's title is checked
  // again only after refreshSendButton().
  bool canInsert = false;
  CallSummaryCard card(
      a, std::nullopt, "2026-07-13",
      [](const StoredCommitment& c) { return c.description == "call back"; },
      [&](const StoredCommitment& c, bool on) { toggles.emplace_back(c.description, on); },
      [&] { return canInsert; });
  card.onCommitmentTriage = [&](const StoredCommitment&, CallTriage::Choice c) {
    picks.push_back(c);
  };
  EXPECT_EQ(card.findChildren<QLabel*>("decision").size(), 3);
  EXPECT_EQ(card.findChild<QLabel*>("secondLine")->text().toStdString(), CallSummaryCard::today());
  const auto rows = card.rows();
  // Fatal on a mismatch, since the checks below index the rows: what is owed by the user first,
  // then what the others owe.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[0]->hasChips());
  EXPECT_FALSE(rows[1]->hasChips());  // dated
  EXPECT_TRUE(rows[1]->checked());
  EXPECT_FALSE(rows[2]->hasChips());  // they owe
  rows[0]->pick(CallTriage::Choice::noRush);
  EXPECT_EQ(rows[0]->text(), "send deck · no rush");
  EXPECT_FALSE(rows[0]->hasChips());
  rows[0]->toggle();
  // The callback gets the commitment with its own description, without the " · no rush" that the
  // pick added to the row's text.
  EXPECT_EQ(toggles, (std::vector<std::pair<std::string, bool>>{{"send deck", true}}));
  EXPECT_EQ(picks, std::vector<CallTriage::Choice>{CallTriage::Choice::noRush});

  EXPECT_EQ(card.sendButton()->title(), "Copy draft");
  canInsert = true;
  card.refreshSendButton();
  EXPECT_EQ(card.sendButton()->title(), "Type it here ↩");

  std::vector<std::string> edits, sent;
  card.onDraftEdited = [&](const std::string& t) { edits.push_back(t); };
  card.onSend = [&](const std::string& t) { sent.push_back(t); };
  card.beginDraftEdit();
  // "Hi Dana" has 7 characters, so editing starts with the cursor at the end.
  EXPECT_EQ(card.draftView()->textCursor().position(), 7);
  card.endDraftEdit();
  EXPECT_TRUE(edits.empty());
  card.draftView()->setPlainText("Hi Dana, edited");
  card.endDraftEdit();
  // The second call finds the text already reported, so one change gives one entry.
  card.endDraftEdit();
  EXPECT_EQ(edits, std::vector<std::string>{"Hi Dana, edited"});
  card.send();
  EXPECT_EQ(sent, std::vector<std::string>{"Hi Dana, edited"});
}

TEST(TranscriptWindow, RendersSegmentsOrTheLineInTheirPlace) {
  test::qtApp();
  QTextDocument doc;
  using S = CallSegment::Speaker;
  // With no segments the withheld flag wins over the diagnostic "x"; with segments, as below, they
  // are rendered even when it is set.
  auto r = TranscriptWindow::render({}, true, std::nullopt, "x", doc);
  EXPECT_EQ(r.plainText, "Transcript withheld for this space.");
  r = TranscriptWindow::render({}, false, std::nullopt, "tap delivered 0 frames", doc);
  EXPECT_EQ(r.plainText, "No speech was captured in this call. — tap delivered 0 frames");
  const std::vector<CallSegment> two = {{S::me, "first", 5, 6}, {S::them, "second", 72, 80}};
  r = TranscriptWindow::render(two, true, 1, std::nullopt, doc);
  EXPECT_EQ(r.plainText, "You\t0:05\nfirst\n\nThem\t1:12\nsecond");
  ASSERT_TRUE(r.focusRange);
  // The range is a start and an end, while mid() takes a length, hence the subtraction.
  EXPECT_EQ(r.plainText.mid(r.focusRange->first, r.focusRange->second - r.focusRange->first),
            "Them\t1:12\nsecond");
  // Index 7 is past the two segments, which gives no range.
  EXPECT_FALSE(TranscriptWindow::render(two, false, 7, std::nullopt, doc).focusRange);

  // Every time stands in one column, whichever speaker's name is before it.
  TranscriptWindow::render(two, false, std::nullopt, std::nullopt, doc);
  doc.setTextWidth(460);
  doc.size();  // laid out
  std::vector<qreal> timesAt;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    const int tab = block.text().indexOf(u'\t');
    // Only heading lines hold a tab; spoken text and blank lines are skipped.
    if (tab < 0) continue;
    const QTextLine line = block.layout()->lineForTextPosition(tab + 1);
    ASSERT_TRUE(line.isValid()) << block.text().toStdString();
    timesAt.push_back(line.cursorToX(tab + 1));
  }
  // Without this count, a loop that found no headings would go unnoticed until the indexing below.
  ASSERT_EQ(timesAt.size(), 2u);
  EXPECT_DOUBLE_EQ(timesAt[0], timesAt[1]);
}

}  // namespace
}  // namespace lumo
