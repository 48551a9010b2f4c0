/*
 * Shows a list of health items as text rows, with a button under each item that offers a fix.
 * Pressing one runs onFix with that item's action and then afterFix. The wording and the choice of
 * the primary button come from HealthCard, while this code arranges the widgets and connects the
 * callbacks.
 */
#include "app/cards/HealthCardView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/WeekCardView.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/StyledTextView.hpp"
#include "kit/ui-models/HealthCard.hpp"

namespace lumo {

HealthCardView::HealthCardView(const std::vector<HealthItem>& items,
                               std::function<void(HealthFixAction)> onFix,
                               std::function<void()> afterFix, QWidget* parent)
    : IslandCard(parent) {
  setObjectName("healthCard");
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(10);

  auto* head = new QHBoxLayout();
  head->setSpacing(9);
  head->addWidget(new GlowDot(8, Palette::amber(), 5, this), 0, Qt::AlignVCenter);
  auto* headline = plainLabel(QString::fromStdString(HealthCard::headline(items)),
                              cardFont(TypeStep::body, QFont::DemiBold), Palette::white96(), this);
  headline->setWordWrap(true);
  headline->setMaximumWidth(340);
  head->addWidget(headline, 1);
  column->addLayout(head);

  for (const auto& item : items) {
    auto* row = new StyledTextView(HealthCard::rowText(item, 12.5), 352, this);
    row->setObjectName("line");
    row->setAccessibleName(QString::fromStdString(item.title + ": " + item.detail));
    column->addWidget(row);
    const auto label = item.fixLabel();
    // An item without a label is text only. Having a label is taken to mean that item.fix is set,
    // as it is dereferenced below.
    if (!label) continue;
    const auto style = HealthCard::isPrimary(items, item) ? PillButton::Style::primary
                                                          : PillButton::Style::secondary;
    // The callbacks and the fix are copied into the button, so the items may go away after
    // construction. The order matters: afterFix runs once onFix has returned, and either may be
    // empty.
    auto* button = new PillButton(
        QString::fromStdString(*label), style,
        [onFix, afterFix, fix = *item.fix] {
          if (onFix) onFix(fix);
          if (afterFix) afterFix();
        },
        this);
    button->setAccessibleName(QString::fromStdString(HealthCard::buttonLabel(item)));
    // The key action presses the primary button. QPointer turns null if the button is deleted, so
    // a late key press does nothing.
    if (style == PillButton::Style::primary)
      setKeyActions([b = QPointer<PillButton>(button)] {
        if (b) b->press();
      });
    buttons_ << button;
    column->addWidget(button, 0, Qt::AlignLeft);
    // Adds 14 - 10 = 4 to the column's normal spacing, leaving 14 below a button. Rows without one
    // keep 10.
    column->addSpacing(14 - column->spacing());
  }
  column->addWidget(
      plainLabel(HealthCard::footer, cardFont(TypeStep::meta), Palette::white56(), this));
  setAccessibleName(QString::fromStdString(HealthCard::accessibilityLabel(items)));
  setFixedHeight(column->sizeHint().height());
}

// Asks the layout for the height on each call instead of returning the height fixed in the
// constructor.
QSize HealthCardView::sizeHint() const { return {kWidth, layout()->sizeHint().height()}; }

}  // namespace lumo
