#pragma once
#include <memory>

#include <QColor>
#include <QTextCharFormat>
#include <QWidget>

#include "kit/base/StyledText.hpp"

class QTextDocument;

namespace lumo {

// The shared palette's colour of a kit colour name.
QColor paletteColor(PaletteColor color);

// The character format a run of StyledText is drawn in.
QTextCharFormat styledRunFormat(const TextStyle& style);

// A QTextDocument of StyledText built with cursor formats: the text goes in as plain text,
// so captured text can never become markup. Text outside the runs takes `base`.
std::unique_ptr<QTextDocument> makeStyledDocument(const StyledText& text,
                                                  const QTextCharFormat& base = {});

// Wrapping, non-interactive text of a fixed width; its height follows the text.
class StyledTextView : public QWidget {
  Q_OBJECT
 public:
  StyledTextView(const StyledText& text, int width, QWidget* parent = nullptr);
  ~StyledTextView() override;
  QSize sizeHint() const override;
  const QTextDocument& document() const { return *document_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::unique_ptr<QTextDocument> document_;
};

}  // namespace lumo
