/*
 * Stacks the message over a single undo button in a card of fixed width, and passes a click on to
 * the callback given at construction.
 */
#include "app/drafting/InsertUndoCard.hpp"

#include <QPointer>
#include <QVBoxLayout>

#include "app/island/PillButton.hpp"
#include "app/island/StyledTextView.hpp"
#include "kit/ui-models/NoticeStyle.hpp"

namespace lumo {

InsertUndoCard::InsertUndoCard(const std::string& message, std::function<void()> onUndo,
                               QWidget* parent)
    : IslandCard(parent), onUndo_(std::move(onUndo)) {
  setObjectName("insertUndoCard");
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 16, 22, 12);
  column->setSpacing(10);
  // The text width is what the side margins leave: 416 - 22 - 22 = 372.
  auto* text = new StyledTextView(NoticeStyle::styled(message), 372, this);
  text->setObjectName("undoMessage");
  column->addWidget(text);
  // Guards the click handler: it does nothing once the card is gone.
  QPointer<InsertUndoCard> self(this);
  undo_ = new PillButton(
      "Undo \u2014 remove it", PillButton::Style::ghost,
      [self] {
        if (self && self->onUndo_) self->onUndo_();
      },
      this);
  column->addWidget(undo_, 0, Qt::AlignLeft);
  setAccessibleName(QString::fromStdString(message + " Undo \u2014 remove it."));
  // Taken last, so the size hint counts both the message and the button.
  setFixedHeight(column->sizeHint().height());
}

}  // namespace lumo
