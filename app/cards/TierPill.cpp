// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers'
// member names.
#include "kit/ui-models/ExecutorCardText.hpp"

#include "app/cards/TierPill.hpp"

#include <QPainter>

#include "app/cards/CardLabels.hpp"
#include "app/island/Palette.hpp"
#include "app/island/StyledTextView.hpp"

namespace lumo {

TierPill::TierPill(ActionTier tier, QWidget* parent) : QWidget(parent) {
  const auto badge = ExecutorCardText::tierPill(tier);
  text_ = QString::fromStdString(badge.text);
  color_ = paletteColor(badge.color);
  setProperty("textColor", color_);
  setFont(cardFont(TypeStep::caption, QFont::DemiBold));
  setAccessibleName(text_);
  // The size is fixed last because sizeHint() measures text_ with the widget's current font.
  // Measured before setFont(), the width would come from the inherited font.
  setFixedSize(sizeHint());
}

// The 14 is the two side insets of 7, so text 40 wide makes a pill 54 by 18.
QSize TierPill::sizeHint() const { return {fontMetrics().horizontalAdvance(text_) + 14, 18}; }

void TierPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Palette::white(0.06));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
  p.setPen(color_);
  // Taking 7 off each side leaves the width sizeHint() measured for the text.
  p.drawText(rect().adjusted(7, 0, -7, 0), Qt::AlignCenter, text_);
}

}  // namespace lumo
