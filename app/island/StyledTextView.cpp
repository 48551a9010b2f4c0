#include "app/island/StyledTextView.hpp"

#include "app/island/Palette.hpp"
#include "app/island/TypeScale.hpp"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lumo {

QColor paletteColor(PaletteColor c) {
  switch (c) {
    case PaletteColor::white96:
      return Palette::white96();
    case PaletteColor::white82:
      return Palette::white82();
    case PaletteColor::white62:
      return Palette::white62();
    case PaletteColor::white56:
      return Palette::white56();
    case PaletteColor::white50:
      return Palette::white50();
    case PaletteColor::accent:
      return Palette::accent();
    case PaletteColor::amber:
      return Palette::amber();
    case PaletteColor::green:
      return Palette::green();
    case PaletteColor::red:
      return Palette::red();
  }
  return Palette::white82();
}

QTextCharFormat styledRunFormat(const TextStyle& style) {
  QTextCharFormat f;
  // Run sizes are layout pixels, like every card's text.
  QFont font = TypeScale::font(TypeScale::nearest(style.pointSize));
  font.setWeight(style.weight == FontWeight::semibold ? QFont::DemiBold
                 : style.weight == FontWeight::medium ? QFont::Medium
                                                      : QFont::Normal);
  // Digits of the common sans fonts here are tabular already; the flag keeps the intent.
  if (style.monospacedDigits) font.setStyleHint(QFont::SansSerif);
  f.setFont(font);
  f.setForeground(paletteColor(style.color));
  f.setFontStrikeOut(style.strikethrough);
  return f;
}

namespace {

// UTF-16 position of a UTF-8 byte offset (the text is valid UTF-8).
int utf16At(const std::string& text, std::size_t byte) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(byte, text.size()))).size();
}

}  // namespace

std::unique_ptr<QTextDocument> makeStyledDocument(const StyledText& text,
                                                  const QTextCharFormat& base) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDocumentMargin(0);
  doc->setUndoRedoEnabled(false);  // built once and never edited: no history to keep
  QTextCursor cursor(doc.get());
  cursor.insertText(QString::fromStdString(text.text), base);
  for (const auto& run : text.runs) {
    cursor.setPosition(utf16At(text.text, run.begin));
    cursor.setPosition(utf16At(text.text, run.end), QTextCursor::KeepAnchor);
    cursor.setCharFormat(styledRunFormat(run.style));
  }
  QTextBlockFormat block;
  block.setLineHeight(text.lineSpacing, QTextBlockFormat::LineDistanceHeight);
  cursor.select(QTextCursor::Document);
  cursor.mergeBlockFormat(block);
  // A block takes its direction from its first strong letter outside any isolate. Qt's own
  // guess for a block counts letters inside isolates too, so an app line that opens with a
  // person's isolated Arabic name ("\u2068نورفال\u2069 1, +1 more") would be laid out and
  // aligned right to left; QString's rule skips isolates.
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    QTextBlockFormat direction = b.blockFormat();
    direction.setLayoutDirection(b.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    QTextCursor(b).setBlockFormat(direction);
  }
  if (text.hangingIndent > 0) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      QTextBlockFormat indent = b.blockFormat();
      indent.setLeftMargin(text.hangingIndent);
      if (b == doc->begin()) indent.setTextIndent(-text.hangingIndent);
      QTextCursor(b).setBlockFormat(indent);
    }
  }
  return doc;
}

StyledTextView::StyledTextView(const StyledText& text, int width, QWidget* parent)
    : QWidget(parent), document_(makeStyledDocument(text)) {
  document_->setTextWidth(width);
  setFixedWidth(width);
  setFixedHeight(static_cast<int>(std::ceil(document_->size().height())));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

StyledTextView::~StyledTextView() = default;

QSize StyledTextView::sizeHint() const { return size(); }

void StyledTextView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  document_->drawContents(&painter);
}

}  // namespace lumo
