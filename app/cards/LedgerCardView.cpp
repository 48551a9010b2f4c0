/*
 * Draws a ledger payload as a headline followed by either one empty line or a capped list of
 * entries, with a count of the rest and an optional toggle below. LedgerCards supplies the
 * wording, the cap and the accessibility label, while the constructor does all the layout and
 * fixes the height once the column is complete. The toggle's action serves both the pointer and
 * the card's key actions.
 */
#include "app/cards/LedgerCardView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/ClickView.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "app/island/StyledTextView.hpp"
#include "kit/ui-models/LedgerCards.hpp"

namespace lumo {

LedgerCardView::LedgerCardView(const AccomplishmentPayload& payload,
                               std::optional<std::string> emptyLine, std::optional<Toggle> toggle,
                               QWidget* parent)
    : IslandCard(parent) {
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(7);

  auto* head = new QHBoxLayout();
  head->setSpacing(9);
  head->addWidget(new GlowDot(8, Palette::accent(), 5, this), 0, Qt::AlignVCenter);
  auto* headline = plainLabel(QString::fromStdString(payload.headline),
                              cardFont(TypeStep::body, QFont::DemiBold), Palette::white96(), this);
  headline->setWordWrap(true);
  headline->setMaximumWidth(340);
  head->addWidget(headline, 1);
  column->addLayout(head);

  if (payload.entries.empty()) {
    auto* empty =
        plainLabel(QString::fromStdString(emptyLine.value_or(LedgerCards::defaultEmptyLine)),
                   cardFont(TypeStep::body), Palette::white50(), this);
    empty->setWordWrap(true);
    empty->setFixedWidth(352);
    empty->setObjectName("line");
    column->addWidget(empty);
  }
  for (std::size_t i = 0; i < payload.entries.size() && i < LedgerCards::shownEntries; ++i) {
    const auto row = LedgerCards::rowText(payload.entries[i]);
    // The glyph alone takes its colour; the rest is the line's white.
    StyledText text;
    text.text = row.glyph + " " + row.text;
    // The first run covers the whole row and the second lays the entry's colour over the glyph at
    // its start, so the order matters. The separating space keeps the base white.
    text.runs.push_back({0, text.text.size(), {12.5, FontWeight::regular, PaletteColor::white82}});
    text.runs.push_back({0, row.glyph.size(), {12.5, FontWeight::regular, row.color}});
    auto* line = new StyledTextView(text, 352, this);
    line->setObjectName("line");
    // Set without the glyph, so the accessible name holds only the words.
    line->setAccessibleName(QString::fromStdString(row.text));
    column->addWidget(line);
  }
  if (payload.entries.size() > LedgerCards::shownEntries) {
    // The sizes are unsigned, and the check above keeps this from wrapping. Three entries over the
    // cap give "+3 more".
    const auto more = payload.entries.size() - LedgerCards::shownEntries;
    column->addWidget(plainLabel("+" + QString::number(more) + " more", cardFont(TypeStep::meta),
                                 Palette::white56(), this));
  }
  // Stays empty when there is no toggle, in which case toggle_ remains null and toggleButton()
  // returns null.
  std::optional<std::string> toggleText;
  if (toggle) {
    toggleText = toggle->label;
    toggle_ = ClickView::withText(QString::fromStdString(toggle->label), cardFont(TypeStep::meta),
                                  Palette::white50(), {}, toggle->action, this);
    toggle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    toggle_->setTextMargins({0, 4, 0, 0});
    // Adds back the 4 pixels taken by the top margin, so the text keeps its full height.
    toggle_->setFixedHeight(toggle_->height() + 4);
    toggle_->takeKeyboardFocus();
    setKeyActions(toggle->action);
    column->addWidget(toggle_);
  }
  setAccessibleName(QString::fromStdString(LedgerCards::accessibilityLabel(payload, toggleText)));
  setFixedHeight(column->sizeHint().height());
}

QStringList LedgerCardView::lines() const { return lineTexts(*this); }

// Asks the layout afresh rather than returning the fixed height; the layout exists from the
// constructor on.
QSize LedgerCardView::sizeHint() const { return {kWidth, layout()->sizeHint().height()}; }

}  // namespace lumo
