// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers'
// member names.
#include "kit/ui-models/ExecutorCardText.hpp"

#include "app/cards/ExecutorReplayCard.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/cards/CardLabels.hpp"
#include "app/cards/TierPill.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/StyledTextView.hpp"

namespace lumo {

// Builds the report of a session in two passes over the rows. The first creates each row's badge
// and buttons and records the widest of each kind; the second creates the step texts and places
// everything in one grid. The passes can't be merged, because a step's wrap width is given at
// construction and depends on the widest badge and buttons of all rows. Widgets are children of
// the card, and buttons() finds them again by title. Key actions, accessible names and the fixed
// height come after the widgets they rely on.
ExecutorReplayCard::ExecutorReplayCard(const ExecutorReplayModel& model,
                                       const std::string& headerDetail, Actions actions,
                                       QWidget* parent)
    : IslandCard(parent) {
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 18, 22, 16);
  column->setSpacing(9);

  auto* head = new QHBoxLayout();
  head->setSpacing(9);
  head->addWidget(new GlowDot(8, Palette::accent(), 5, this), 0, Qt::AlignVCenter);
  head->addWidget(plainLabel("While you were gone \u00b7 " + QString::fromStdString(headerDetail),
                             cardFont(TypeStep::body, QFont::DemiBold), Palette::white96(), this));
  head->addStretch(1);
  column->addLayout(head);
  auto* counts = plainLabel(
      QString::fromStdString(ExecutorCardText::countLine(model)), cardFont(TypeStep::meta),
      ExecutorCardText::countLineWarns(model) ? Palette::amber() : Palette::white50(), this);
  counts->setObjectName("line");
  column->addWidget(counts);
  if (model.isEmpty()) {
    auto* none = plainLabel("Nothing to show \u2014 Lumo had nothing safe to run.",
                            cardFont(TypeStep::body), Palette::white50(), this);
    none->setWordWrap(true);
    none->setMaximumWidth(412);
    none->setObjectName("line");
    column->addWidget(none);
  }
  // Buttons hold the actions by value: the card owns them for its life. The rows share one
  // grid: the steps in the first column, then the tier badges, Undo, Retry and Open, each in
  // a column of its own, so every row's badge and buttons stand under the row above's.
  struct Cells {
    QWidget* badge;
    QWidget* undo = nullptr;
    QWidget* retry = nullptr;
    QWidget* open = nullptr;
  };
  bool anyUndo = false;
  std::vector<Cells> cells;
  int badgeWidth = 0, undoWidth = 0, retryWidth = 0, openWidth = 0;
  for (const auto& row : model.rows) {
    Cells c{new TierPill(ExecutorCardText::rowTier(row.tier), this)};
    if (row.canUndo) {
      anyUndo = true;
      // The ledger ID is copied into the button along with the action, because model is a
      // reference that need not outlive the constructor. An empty action makes the press do
      // nothing.
      c.undo = new PillButton(
          "Undo", PillButton::Style::ghost,
          [a = actions.undo, id = row.ledgerID] {
            if (a) a(id);
          },
          this);
    }
    if (row.canRetry) {
      c.retry = new PillButton(
          "Retry", PillButton::Style::ghost,
          [a = actions.retry, id = row.ledgerID] {
            if (a) a(id);
          },
          this);
    }
    // Every row gets Open, even one without a path; the action then receives an empty optional and
    // decides what to do.
    c.open = new PillButton(
        "Open", PillButton::Style::ghost,
        [a = actions.open, path = row.path] {
          if (a) a(path);
        },
        this);
    // Size hints are available before layout, which lets the columns be sized from the widest
    // entry. Columns with no button in any row stay at width 0.
    badgeWidth = std::max(badgeWidth, c.badge->sizeHint().width());
    if (c.undo) undoWidth = std::max(undoWidth, c.undo->sizeHint().width());
    if (c.retry) retryWidth = std::max(retryWidth, c.retry->sizeHint().width());
    openWidth = std::max(openWidth, c.open->sizeHint().width());
    // Cells are stored in row order, so cells[i] belongs to model.rows[i] in the second pass.
    cells.push_back(c);
  }
  // Undo and Retry share a column unless a row offers both.
  const bool bothInARow = std::any_of(model.rows.begin(), model.rows.end(),
                                      [](const auto& row) { return row.canUndo && row.canRetry; });
  // Merges the two columns into one as wide as the wider button and sets the Retry width to 0, so
  // it is not counted twice. With Undo at 50 and Retry at 60, the shared column is 60.
  if (!bothInARow) undoWidth = std::max(std::exchange(retryWidth, 0), undoWidth);
  const int retryColumn = bothInARow ? 3 : 2;
  constexpr int kGap = 8;
  // The step wraps within what the badge and button columns leave (at most 260).
  int taken = kGap + badgeWidth + kGap + openWidth;
  // A column of width 0 takes no room, so its gap is left out as well.
  for (const int width : {undoWidth, retryWidth})
    if (width > 0) taken += kGap + width;
  // For example, with badge 70, Open 60, Undo 60 and Retry 64 in separate columns, 8 + 70 + 8 + 60
  // + 68 + 72 = 286 is taken and the step gets 460 - 286 = 174. With neither Undo nor Retry, 146
  // is taken, and the remaining 314 is cut to 260. The result never goes below 48.
  const int textWidth = std::clamp(kContentWidth - taken, kMinStepWidth, kStepWidth);
  auto* grid = new QGridLayout();
  // This spacing must stay equal to the gap counted in taken, or the step width no longer matches
  // the room that is left.
  grid->setHorizontalSpacing(kGap);
  grid->setVerticalSpacing(column->spacing());
  grid->setColumnMinimumWidth(0, textWidth);
  grid->setColumnMinimumWidth(1, badgeWidth);
  grid->setColumnMinimumWidth(2, undoWidth);
  grid->setColumnMinimumWidth(3, retryWidth);
  grid->setColumnMinimumWidth(4, openWidth);
  // The empty last column absorbs spare width, which keeps the others packed to the left.
  grid->setColumnStretch(5, 1);
  for (std::size_t i = 0; i < model.rows.size(); ++i) {
    const auto text = ExecutorCardText::rowText(model.rows[i]);
    StyledText styled;
    styled.text = text.glyph + " " + text.text;
    const TextStyle base{12.5, FontWeight::regular, text.textColor};
    TextStyle glyph = base;
    glyph.color = text.glyphColor;
    // The first run covers the whole text and the second overlaps it on the glyph alone to give it
    // its own colour. Lengths are std::string sizes, so they count bytes: a check mark in UTF-8
    // would take 3.
    styled.runs = {{0, styled.text.size(), base}, {0, text.glyph.size(), glyph}};
    auto* label = new StyledTextView(styled, textWidth, this);
    label->setAccessibleName(QString::fromStdString(text.text));
    label->setObjectName("line");
    const int r = static_cast<int>(i);
    grid->addWidget(label, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(cells[i].badge, r, 1, Qt::AlignLeft | Qt::AlignVCenter);
    if (cells[i].undo) grid->addWidget(cells[i].undo, r, 2, Qt::AlignLeft | Qt::AlignVCenter);
    if (cells[i].retry)
      grid->addWidget(cells[i].retry, r, retryColumn, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(cells[i].open, r, 4, Qt::AlignLeft | Qt::AlignVCenter);
  }
  if (!model.rows.empty()) column->addLayout(grid);
  auto* footer = new QHBoxLayout();
  footer->setSpacing(9);
  if (anyUndo) {
    footer->addWidget(new PillButton(
        "Undo all reversible", PillButton::Style::secondary,
        [a = actions.undoAll] {
          if (a) a();
        },
        this));
  }
  auto* dismiss = new PillButton(
      "Dismiss", PillButton::Style::ghost,
      [a = actions.dismiss] {
        if (a) a();
      },
      this);
  footer->addWidget(dismiss);
  // The card reports what ran: Return and Escape both acknowledge it, as Dismiss does (the
  // host's own dismissal without one). Undoing takes the person's own press of an Undo.
  const auto acknowledge = [this, dismiss, has = bool(actions.dismiss)] {
    if (has)
      dismiss->press();
    else
      requestDismiss();
  };
  setKeyActions(acknowledge, acknowledge);
  footer->addStretch(1);
  column->addLayout(footer);
  // Runs after the last button is created, so that the footer's buttons are named too.
  for (auto* b : findChildren<PillButton*>()) b->setAccessibleName(b->title());
  setAccessibleName(QString::fromStdString(ExecutorCardText::replayLabel(model)));
  setFixedHeight(column->sizeHint().height());
}

// Titles must match exactly, so "Undo" does not pick up "Undo all reversible". Creation order
// makes the result follow the rows from top to bottom.
std::vector<PillButton*> ExecutorReplayCard::buttons(const QString& title) const {
  std::vector<PillButton*> out;
  for (auto* b : findChildren<PillButton*>())
    if (b->title() == title) out.push_back(b);
  return out;
}

QStringList ExecutorReplayCard::lines() const { return lineTexts(*this); }

}  // namespace lumo
