#include "app/island/TextCard.hpp"

#include <QString>

#include "app/island/StyledTextView.hpp"

namespace lumo {

TextCard::TextCard(const StyledText& text, QWidget* parent)
    : IslandCard(parent), view_(new StyledTextView(text, width - 2 * pad, this)) {
  setObjectName("islandTextCard");
  // What a reader says as the notice comes: its words, the headline first.
  setAccessibleName(QString::fromStdString(text.text).replace('\n', ' '));
  view_->move(pad, 15);
  resize(sizeHint());
}

QSize TextCard::sizeHint() const { return {width, view_->height() + 30}; }

}  // namespace lumo
