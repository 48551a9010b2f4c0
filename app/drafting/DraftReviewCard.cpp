/*
 * Builds the review card as one fixed-size column and switches it, once, from a read-only marked
 * draft to a plain editor. The model supplies the wording, the marks, the box height and the
 * editing state, while the text edit alone holds what the user changes. The type button and
 * runCallToAction() share one path, which hands currentText() to the owner's callback. Heights are
 * settled in the constructor, so editing does not resize the card.
 */
#include "app/drafting/DraftReviewCard.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "app/cards/CardLabels.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"

namespace lumo {
namespace {

// The card's width less the column's side margins: 416 - 22 - 22 = 372. A change to kWidth or to
// those margins has to be carried over here.
constexpr int kLabelWidth = 372;

// HexArgb keeps the border's alpha in the colour string; an alpha of 178 is written as a leading
// b2. The draftBox id must match the frame's object name, and it keeps the border off the
// QTextEdit inside, which is a QFrame too.
QString boxStyle(const QColor& border) {
  return QString(
             "QFrame#draftBox { background: rgba(255,255,255,13); border: 1px solid %1; "
             "border-radius: 9px; }")
      .arg(border.name(QColor::HexArgb));
}

QLabel* wrapping(const QString& text, const QColor& color, QWidget* parent) {
  auto* label = plainLabel(text, cardFont(TypeStep::meta), color, parent);
  label->setWordWrap(true);
  // Of one width, so it asks the height its lines take there: a label free to narrow asks
  // for the lines of a quarter of its width, and each short note stood in twice its room.
  label->setFixedWidth(kLabelWidth);
  return label;
}

}  // namespace

DraftReviewCard::DraftReviewCard(const std::string& body, const std::string& company,
                                 const std::vector<SuppressGrounding::Flag>& flags,
                                 std::function<void(const std::string&)> onType,
                                 std::function<void()> onCancel, QWidget* parent)
    : IslandCard(parent),
      model_(body, company, flags),
      onType_(std::move(onType)),
      onCancel_(std::move(onCancel)) {
  setObjectName("draftReviewCard");
  setFixedWidth(kWidth);
  // The layout and the widgets below are children of the card, so Qt deletes them with it and the
  // raw member pointers need no cleanup.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 16, 22, 12);
  column->setSpacing(10);

  // Each button reaches the card through a QPointer: a press after the card is gone does
  // nothing.
  QPointer<DraftReviewCard> self(this);
  auto* head = new QHBoxLayout();
  head->addWidget(plainLabel(DraftReviewModel::title, cardFont(TypeStep::body, QFont::DemiBold),
                             Palette::white96(), this));
  head->addStretch(1);
  cancel_ = new PillButton(
      "\u2715", PillButton::Style::ghost,
      [self] {
        if (self && self->onCancel_) self->onCancel_();
      },
      this);
  // The visible title is only a glyph, so assistive tools are given a word instead.
  cancel_->setAccessibleName("Cancel");
  head->addWidget(cancel_, 0, Qt::AlignVCenter);
  column->addLayout(head);
  column->addWidget(wrapping(QString::fromStdString(model_.subtitle()), Palette::white50(), this));

  boxView_ = new QFrame(this);
  boxView_->setObjectName("draftBox");
  boxView_->setStyleSheet(boxStyle(Palette::white(0.14)));
  auto* boxLayout = new QVBoxLayout(boxView_);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  bodyView_ = new QTextEdit(boxView_);
  bodyView_->setObjectName("draftBody");
  bodyView_->setFrameShape(QFrame::NoFrame);
  // Pasted text comes in without its formatting, which the plain string sent to the owner could
  // not carry anyway.
  bodyView_->setAcceptRichText(false);
  bodyView_->setReadOnly(true);
  // Must follow setReadOnly(), which sets interaction flags of its own; in the other order,
  // keyboard selection would be lost.
  bodyView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  bodyView_->viewport()->setAutoFillBackground(false);
  bodyView_->setStyleSheet("QTextEdit { background: transparent; padding: 10px 12px; }");
  // The measuring document in fitBox() also has no margin; the space around the text comes from
  // the style sheet's padding.
  bodyView_->document()->setDocumentMargin(0);
  QPalette palette = bodyView_->palette();
  palette.setColor(QPalette::Text, Palette::white82());
  palette.setColor(QPalette::Highlight, Palette::accent());
  bodyView_->setPalette(palette);
  boxLayout->addWidget(bodyView_);
  column->addWidget(boxView_);
  showMarkedBody();
  fitBox();

  for (const auto& note : model_.shownNotes()) {
    auto* label = wrapping(QString::fromStdString(note), Palette::white50(), this);
    // The tests find the notes by this object name.
    label->setObjectName("reviewNote");
    column->addWidget(label);
  }
  if (const auto more = model_.moreLabel(); !more.empty()) {
    auto* label = wrapping(QString::fromStdString(more), Palette::white56(), this);
    label->setObjectName("reviewMore");
    column->addWidget(label);
  }

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  type_ = new PillButton(
      "Type it \u21a9", PillButton::Style::primary,
      [self] {
        if (self) self->runCallToAction();
      },
      this);
  edit_ = new PillButton(
      "Edit", PillButton::Style::ghost,
      [self] {
        if (self) self->beginEdit();
      },
      this);
  type_->setAccessibleName("Type it");
  buttons->addWidget(type_);
  buttons->addWidget(edit_);
  buttons->addStretch(1);
  column->addLayout(buttons);
  setAccessibleName(QString::fromStdString(model_.accessibilityLabel()));
  // Comes last because the size hint counts only the rows already in the column; a row added after
  // this would get no room.
  setFixedHeight(column->sizeHint().height());
}

// Lays one base format over the whole text, then merges the mark format into each flagged range.
// Merging changes just the underline and text colour, so the font stays. Cursor positions count
// UTF-16 units, as begin16 and end16 do, and the end is exclusive: in "Quote: $9,999." the amount
// is the range 7 to 13.
void DraftReviewCard::showMarkedBody() {
  bodyView_->setPlainText(QString::fromStdString(model_.body()));
  QTextCursor all(bodyView_->document());
  all.select(QTextCursor::Document);
  QTextCharFormat base;
  base.setFont(cardFont(TypeScale::nearest(DraftReviewModel::bodyPointSize)));
  base.setForeground(Palette::white82());
  all.setCharFormat(base);
  QTextCharFormat mark;
  mark.setUnderlineStyle(QTextCharFormat::DotLine);
  mark.setUnderlineColor(Palette::white(0.55));
  mark.setForeground(Palette::white96());
  for (const auto& m : model_.marks()) {
    QTextCursor c(bodyView_->document());
    c.setPosition(static_cast<int>(m.begin16));
    c.setPosition(static_cast<int>(m.end16), QTextCursor::KeepAnchor);
    c.mergeCharFormat(mark);
  }
}

// Measures the draft in a throwaway document, so the result does not depend on the editor having
// been laid out. Font and margin must match the editor's, or the box would not fit the text.
// boxHeight() turns the measured height into the box's, which is rounded to whole pixels.
void DraftReviewCard::fitBox() {
  QTextDocument measure;
  measure.setDocumentMargin(0);
  measure.setDefaultFont(cardFont(TypeScale::nearest(DraftReviewModel::bodyPointSize)));
  measure.setPlainText(QString::fromStdString(model_.body()));
  // Without a text width the document would not wrap, and a long paragraph would measure as one
  // line.
  measure.setTextWidth(DraftReviewModel::measureWidth);
  const double height = DraftReviewModel::boxHeight(measure.size().height());
  boxView_->setFixedHeight(static_cast<int>(std::lround(height)));
}

void DraftReviewCard::beginEdit() {
  // A second press on Edit must stop here, since setPlainText() below would overwrite what the
  // user has typed.
  if (model_.editing()) return;
  // From this call on, currentText() reads the editor and not the model.
  model_.beginEdit();
  bodyView_->setPlainText(QString::fromStdString(model_.body()));
  QTextCursor all(bodyView_->document());
  all.select(QTextCursor::Document);
  QTextCharFormat plain;
  plain.setFont(cardFont(TypeScale::nearest(DraftReviewModel::bodyPointSize)));
  plain.setForeground(Palette::white82());
  // Clears the dotted underlines; text typed beside a marked word would otherwise take on its
  // format.
  all.setCharFormat(plain);
  bodyView_->setReadOnly(false);
  bodyView_->setTextInteractionFlags(Qt::TextEditorInteraction);
  // The border turns to the accent colour at alpha 178, which is 0.7 * 255 cut to a whole number.
  boxView_->setStyleSheet(boxStyle(QColor(Palette::accent().red(), Palette::accent().green(),
                                          Palette::accent().blue(), static_cast<int>(0.7 * 255))));
  bodyView_->setFocus(Qt::OtherFocusReason);
  // setPlainText() leaves the cursor at the start; moving it lets typing carry on from the end of
  // the draft.
  bodyView_->moveCursor(QTextCursor::End);
}

std::string DraftReviewCard::currentText() const {
  // Before an edit the draft goes exactly as passed in: the marks are display only.
  if (!model_.editing()) return model_.body();
  return bodyView_->toPlainText().toStdString();
}

// Returns true whether or not a type callback was given. The card neither closes nor changes here;
// that is left to the owner.
bool DraftReviewCard::runCallToAction() {
  if (onType_) onType_(currentText());
  return true;
}

}  // namespace lumo
