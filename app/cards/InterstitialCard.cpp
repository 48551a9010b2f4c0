/*
 * Builds a fixed-width card from a space switch and runs its one call to action. The constructor
 * turns the payload into text through InterstitialLines, then stacks a heading, the optional lines
 * and the button row in one column, and fixes the height last. A click on the button goes through
 * runCallToAction(), the same override that other callers use, so both paths share one handler.
 */
#include "app/cards/InterstitialCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "kit/ui-models/InterstitialLines.hpp"

namespace lumo {

InterstitialCard::InterstitialCard(const SwapPayload& payload, double /*confidence*/,
                                   const std::string& today,
                                   const std::optional<std::string>& footnote,
                                   const std::string& ctaTitle, std::function<void()> onCTA,
                                   QWidget* parent)
    : IslandCard(parent), ctaHandler_(std::move(onCTA)) {
  const auto text = InterstitialLines::from(payload, today, footnote, ctaTitle);
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(8);

  auto* head = new QHBoxLayout();
  head->setSpacing(9);
  head->addWidget(new GlowDot(8, Palette::accent(), 5, this), 0, Qt::AlignVCenter);
  auto* name = plainLabel(QString::fromStdString(text.display),
                          cardFont(TypeStep::body, QFont::DemiBold), Palette::white96(), this);
  name->setWordWrap(true);
  name->setMaximumWidth(340);
  head->addWidget(name, 1);
  column->addLayout(head);

  // Labels made here carry the object name "line", which lines() searches for; the heading goes
  // without it and so stays out of that list. The width of 352 fits the 360 left by the margins
  // (400 - 20 - 20).
  const auto line = [&](const std::string& s, double size, const QColor& color) {
    auto* label =
        plainLabel(QString::fromStdString(s), cardFont(TypeScale::nearest(size)), color, this);
    label->setWordWrap(true);
    label->setFixedWidth(352);
    label->setObjectName("line");
    column->addWidget(label);
  };
  if (text.leftOff) line(*text.leftOff, 12, Palette::white50());
  for (const auto& owed : text.owed) line(owed, 12.5, Palette::white82());
  if (text.more) line(*text.more, 11.5, Palette::white56());
  if (text.footnote) line(*text.footnote, 11.5, Palette::accent());

  // A spacer item counts as empty to the box layout, so the column's spacing of 8 is applied once:
  // 8 + 4 = 12.
  column->addSpacing(4);  // 12 before the button row
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(0);
  buttons->addStretch(1);
  button_ = new PillButton(
      QString::fromStdString(ctaTitle), PillButton::Style::primary, [this] { runCallToAction(); },
      this);
  button_->setAccessibleName(QString::fromStdString(ctaTitle));
  buttons->addWidget(button_);
  column->addLayout(buttons);
  setAccessibleName(QString::fromStdString(text.accessibilityLabel));
  // Must follow the last addition to the column, because sizeHint() reports this fixed height and
  // rows added later would not enlarge it.
  setFixedHeight(column->sizeHint().height());
}

bool InterstitialCard::runCallToAction() {
  if (!ctaHandler_) return false;
  // Calling the member directly would destroy the running function if the action deleted the card.
  // Nothing after the call touches the card either.
  const auto action = ctaHandler_;  // the action may close the card
  action();
  return true;
}

QStringList InterstitialCard::lines() const {
  QStringList out;
  // Labels are created top to bottom as children of the card, so the result follows the drawn
  // order.
  for (auto* label : findChildren<QLabel*>("line")) out << label->text();
  return out;
}

QSize InterstitialCard::sizeHint() const { return {kWidth, height()}; }

}  // namespace lumo
