#include "app/island/StyledTextView.hpp"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lumo {

QColor paletteColor(PaletteColor c) {
  const auto white = [](double a) { return QColor::fromRgbF(1, 1, 1, a); };
  switch (c) {
    case PaletteColor::white96:
      return white(0.96);
    case PaletteColor::white82:
      return white(0.82);
    case PaletteColor::white50:
      return white(0.50);
    case PaletteColor::white42:
      return white(0.42);
    case PaletteColor::white36:
      return white(0.36);
    case PaletteColor::white28:
      return white(0.28);
    case PaletteColor::accent:
      return QColor::fromRgbF(0.486, 0.361, 0.988);
    case PaletteColor::amber:
      return QColor::fromRgbF(0.95, 0.50, 0.42);
    case PaletteColor::green:
      return QColor::fromRgbF(0.40, 0.85, 0.55);
    case PaletteColor::red:
      return QColor::fromRgbF(0.90, 0.36, 0.36);
  }
  return white(0.82);
}

namespace {

QTextCharFormat formatOf(const TextStyle& style) {
  QTextCharFormat f;
  QFont font;
  font.setPointSizeF(style.pointSize);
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

// UTF-16 position of a UTF-8 byte offset (the text is valid UTF-8).
int utf16At(const std::string& text, std::size_t byte) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(byte, text.size()))).size();
}

}  // namespace

std::unique_ptr<QTextDocument> makeStyledDocument(const StyledText& text) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setDocumentMargin(0);
  QTextCursor cursor(doc.get());
  cursor.insertText(QString::fromStdString(text.text));
  for (const auto& run : text.runs) {
    cursor.setPosition(utf16At(text.text, run.begin));
    cursor.setPosition(utf16At(text.text, run.end), QTextCursor::KeepAnchor);
    cursor.setCharFormat(formatOf(run.style));
  }
  QTextBlockFormat block;
  block.setLineHeight(text.lineSpacing, QTextBlockFormat::LineDistanceHeight);
  cursor.select(QTextCursor::Document);
  cursor.mergeBlockFormat(block);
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
