// Before any Qt header: Qt's `emit` keyword macro would rewrite the hands headers'
// member names.
#include "kit/ui-models/ExecutorCardText.hpp"

#include "app/cards/ExecutorDryRunCard.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/TierPill.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"

namespace lumo {

// Lays out a planned run from top to bottom: title with tier pill, subtitle, a command and its
// effect for each step, the reversibility note, then the two buttons. The wording comes from
// ExecutorCardText, and this code decides order, fonts and colours. Widgets take the card as
// parent, so Qt deletes them with it and the stored pointers own nothing. Labels named "line" are
// the ones lines() later reports. The height is fixed last, once the column holds everything it
// must measure.
ExecutorDryRunCard::ExecutorDryRunCard(const ExecutorPreview& preview,
                                       const std::optional<std::string>& spaceDisplay,
                                       std::function<void()> onRun, std::function<void()> onCancel,
                                       const std::string& home, QWidget* parent)
    : IslandCard(parent) {
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 20, 22, 18);
  column->setSpacing(12);

  auto* head = new QHBoxLayout();
  head->setSpacing(8);
  head->addWidget(plainLabel(QString::fromStdString(preview.title),
                             cardFont(TypeStep::body, QFont::DemiBold), Palette::white96(), this));
  pill_ = new TierPill(preview.tier(), this);
  head->addWidget(pill_, 0, Qt::AlignVCenter);
  head->addStretch(1);
  column->addLayout(head);
  column->addWidget(plainLabel(QString::fromStdString(ExecutorCardText::subtitle(spaceDisplay)),
                               cardFont(TypeStep::meta), Palette::white50(), this));

  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The system's fixed font comes with its own size, so it is set to the meta step to match the
  // effect text under it.
  mono.setPointSizeF(TypeScale::points(TypeScale::size(TypeStep::meta)));
  for (const auto& line : preview.lines) {
    auto* block = new QVBoxLayout();
    block->setSpacing(3);
    auto* command =
        plainLabel(QString::fromStdString(line.commandDisplay), mono, Palette::white82(), this);
    command->setWordWrap(true);
    command->setMaximumWidth(428);
    // The object name is what lines() searches for; a label without it, such as the title, is left
    // out.
    command->setObjectName("line");
    block->addWidget(command);
    auto* effect = plainLabel(QString::fromStdString(ExecutorCardText::effectLine(line, home)),
                              cardFont(TypeStep::meta), Palette::white50(), this);
    effect->setWordWrap(true);
    effect->setMaximumWidth(428);
    effect->setObjectName("line");
    block->addWidget(effect);
    column->addLayout(block);
  }
  const bool reversible = preview.reversible();
  auto* note = plainLabel(QString::fromStdString(ExecutorCardText::reversibleNote(reversible)),
                          cardFont(TypeStep::meta, QFont::Medium),
                          reversible ? Palette::green() : Palette::amber(), this);
  note->setObjectName("line");
  column->addWidget(note);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(9);
  // The callbacks are moved into the buttons and are not usable here afterwards. The key actions
  // therefore press the buttons, which gives keys and clicks one path.
  run_ = new PillButton("Run it \u21a9", PillButton::Style::primary, std::move(onRun), this);
  cancel_ = new PillButton("Cancel", PillButton::Style::ghost, std::move(onCancel), this);
  // The spoken name leaves out the arrow that the title shows.
  run_->setAccessibleName("Run it");
  cancel_->setAccessibleName("Cancel");
  // Return runs it, as its title says; Escape cancels.
  setKeyActions([this] { run_->press(); }, [this] { cancel_->press(); });
  buttons->addWidget(run_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  setAccessibleName(QString::fromStdString(ExecutorCardText::dryRunLabel(preview)));
  setFixedHeight(column->sizeHint().height());
}

// findChildren returns the labels in the order they were created, which here is the order on the
// card. Creating them in another order would reorder this list.
QStringList ExecutorDryRunCard::lines() const {
  QStringList out;
  for (auto* label : findChildren<QLabel*>("line")) out << label->text();
  return out;
}

}  // namespace lumo
