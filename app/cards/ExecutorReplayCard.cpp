// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers'
// member names.
#include "kit/ui-models/ExecutorCardText.hpp"

#include "app/cards/ExecutorReplayCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/cards/CardLabels.hpp"
#include "app/cards/TierPill.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/StyledTextView.hpp"

namespace lumo {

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
  // Buttons hold the actions by value: the card owns them for its life.
  bool anyUndo = false;
  for (const auto& row : model.rows) {
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    std::vector<QWidget*> trailing{new TierPill(ExecutorCardText::rowTier(row.tier), this)};
    if (row.canUndo) {
      anyUndo = true;
      trailing.push_back(new PillButton(
          "Undo", PillButton::Style::ghost,
          [a = actions.undo, id = row.ledgerID] {
            if (a) a(id);
          },
          this));
    }
    if (row.canRetry) {
      trailing.push_back(new PillButton(
          "Retry", PillButton::Style::ghost,
          [a = actions.retry, id = row.ledgerID] {
            if (a) a(id);
          },
          this));
    }
    trailing.push_back(new PillButton(
        "Open", PillButton::Style::ghost,
        [a = actions.open, path = row.path] {
          if (a) a(path);
        },
        this));
    // The step wraps within what its badge and buttons leave of the row (at most 260), so
    // a row with two buttons wraps its text instead of drawing it under the badge.
    int taken = 0;
    for (QWidget* w : trailing) taken += w->sizeHint().width() + line->spacing();
    const int textWidth = std::clamp(kContentWidth - taken, kMinStepWidth, kStepWidth);
    const auto text = ExecutorCardText::rowText(row);
    StyledText styled;
    styled.text = text.glyph + " " + text.text;
    const TextStyle base{12.5, FontWeight::regular, text.textColor};
    TextStyle glyph = base;
    glyph.color = text.glyphColor;
    styled.runs = {{0, styled.text.size(), base}, {0, text.glyph.size(), glyph}};
    auto* label = new StyledTextView(styled, textWidth, this);
    label->setAccessibleName(QString::fromStdString(text.text));
    label->setObjectName("line");
    line->addWidget(label);
    for (QWidget* w : trailing) line->addWidget(w, 0, Qt::AlignVCenter);
    line->addStretch(1);
    column->addLayout(line);
  }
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
  for (auto* b : findChildren<PillButton*>()) b->setAccessibleName(b->title());
  setAccessibleName(QString::fromStdString(ExecutorCardText::replayLabel(model)));
  setFixedHeight(column->sizeHint().height());
}

std::vector<PillButton*> ExecutorReplayCard::buttons(const QString& title) const {
  std::vector<PillButton*> out;
  for (auto* b : findChildren<PillButton*>())
    if (b->title() == title) out.push_back(b);
  return out;
}

QStringList ExecutorReplayCard::lines() const { return lineTexts(*this); }

}  // namespace lumo
