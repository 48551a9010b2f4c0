/*
 * Builds a card holding a notice text above a row of buttons, and swaps that row once for the
 * outcome of the fix. The constructor wires the buttons and the card's key actions to callbacks
 * handed in by the caller. fixTapped() empties the row and fills in either a result with an undo
 * button or an amber line, and undoTapped() may add that amber line later. Both paths end in
 * refit(), which recomputes the height and tells the host.
 */
#include "app/cards/CatchCardView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/WeekCardView.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/StyledTextView.hpp"
#include "kit/ui-models/NoticeStyle.hpp"

namespace lumo {

CatchCardView::CatchCardView(const std::string& text, bool canFix, const std::string&,
                             std::function<bool()> onFix, std::function<void()> onShow,
                             std::function<std::optional<std::string>()> onUndo, QWidget* parent)
    : IslandCard(parent),
      onFix_(std::move(onFix)),
      onShow_(std::move(onShow)),
      onUndo_(std::move(onUndo)) {
  setObjectName("catchCard");
  setFixedWidth(kWidth);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(22, 20, 22, 18);
  stack->setSpacing(14);
  stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // The text column is the card's width less its side margins: 496 - 22 - 22 = 452. Changing one
  // of these means changing the others.
  auto* label = new StyledTextView(NoticeStyle::styled(text), kTextWidth, this);
  label->setObjectName("catchText");
  label->setAccessibleName(QString::fromStdString(text));
  stack->addWidget(label);

  buttonRow_ = new QHBoxLayout();
  buttonRow_->setSpacing(9);
  buttonRow_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Buttons hold the card weakly: a click that arrives after it is gone does nothing.
  QPointer<CatchCardView> self(this);
  const auto show = [self] {
    if (self && self->onShow_) self->onShow_();
  };
  if (canFix) {
    auto* fix = new PillButton(
        "Fix it", PillButton::Style::primary,
        [self] {
          if (self) self->fixTapped();
        },
        this);
    fix->setObjectName("fixIt");
    buttonRow_->addWidget(fix);
    // This action holds the button by raw pointer, so it must be replaced before the button is
    // deleted. fixTapped() does that on both of its branches.
    setKeyActions([fix] { fix->press(); });
    auto* reveal = new PillButton("Show me", PillButton::Style::secondary, show, this);
    reveal->setObjectName("showMe");
    buttonRow_->addWidget(reveal);
  } else {
    auto* reveal = new PillButton("Show me the cell", PillButton::Style::secondary, show, this);
    reveal->setObjectName("showMe");
    buttonRow_->addWidget(reveal);
    setKeyActions(show);
  }
  stack->addLayout(buttonRow_);
  setAccessibleName(QString::fromStdString(text));
  setFixedHeight(stack->sizeHint().height());
}

void CatchCardView::fixTapped() {
  // An empty callback counts as a refusal, so the amber branch runs.
  const bool fixed = onFix_ && onFix_();
  // takeAt() hands over the layout item but not its widget, so each is disposed of separately. The
  // widget goes through deleteLater() because this code runs inside the click of one of these very
  // buttons; hiding it first takes it off the card at once.
  while (QLayoutItem* item = buttonRow_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (fixed) {
    auto* done = plainLabel("\u2713 Fixed", cardFont(TypeStep::body, QFont::DemiBold),
                            Palette::green(), this);
    done->setObjectName("fixed");
    buttonRow_->addWidget(done);
    QPointer<CatchCardView> self(this);
    auto* undo = new PillButton(
        "Undo", PillButton::Style::ghost,
        [self] {
          if (self) self->undoTapped();
        },
        this);
    undo->setObjectName("undo");
    buttonRow_->addWidget(undo);
    setKeyActions({});  // the fix is done: Return must not undo what it just did
    buttonRow_->addStretch(1);
    // Shown now, not on the layout's later turn: hidden, they would measure nothing and
    // the card would shrink under them.
    done->show();
    undo->show();
    refit();
  } else {
    setKeyActions({});
    showAmber("The sheet changed \u2014 I didn't touch it.\nRe-open the sheet and I'll re-check.");
    amber_->setObjectName("refused");
  }
}

void CatchCardView::undoTapped() {
  // No callback and no refusal look alike here: the card stays as it is, with its undo button
  // still in place.
  const auto refusal = onUndo_ ? onUndo_() : std::nullopt;
  if (!refusal) return;
  showAmber(QString::fromStdString(*refusal));
  amber_->setObjectName("undoRefused");
}

// The label is made on first use and reused, so a second refusal replaces the first. Callers name
// the label only after this call, since amber_ is null until then.
void CatchCardView::showAmber(const QString& text) {
  if (!amber_) {
    amber_ = new QLabel(this);
    amber_->setTextFormat(Qt::PlainText);
    amber_->setWordWrap(true);
    amber_->setFont(cardFont(TypeStep::body));
    QPalette palette = amber_->palette();
    palette.setColor(QPalette::WindowText, Palette::amber());
    amber_->setPalette(palette);
    static_cast<QVBoxLayout*>(layout())->addWidget(amber_);
  }
  amber_->setText(text);
  amber_->setFixedWidth(kTextWidth);
  // The wrapped height depends on both the text and the width, so it is measured again after each
  // change of text.
  amber_->setFixedHeight(amber_->heightForWidth(kTextWidth));
  amber_->show();  // added to a card already on show
  refit();
}

void CatchCardView::refit() {
  // The order matters: the cached hint is dropped, the rows are laid out again, the new height is
  // fixed, and only then are listeners told, so they read the final size.
  layout()->invalidate();
  layout()->activate();
  setFixedHeight(layout()->sizeHint().height());
  notifyResized();
  if (onResize) onResize();
}

QSize CatchCardView::sizeHint() const { return {kWidth, layout()->sizeHint().height()}; }

}  // namespace lumo
