#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/island/PaintedText.hpp"
#include "kit/perception/JournalCitation.hpp"

namespace lumo {

class EvidencePopover;

// The small chip of a row: a call chip (opens the transcript) or an evidence chip, whose
// popover "WHAT LUMO SAW" shows what was captured.
class CitationChip : public QWidget, public PaintedText {
  Q_OBJECT
 public:
  // `onActivate` set: a call chip, never glyph-only.
  CitationChip(const QString& caption, std::optional<JournalCitation> citation, bool glyphOnly,
               std::function<void()> onActivate, QWidget* parent = nullptr);
  ~CitationChip() override;
  // Runs the activation, or opens the evidence popover, or closes it when it is open.
  void open();
  bool isCallChip() const { return static_cast<bool>(onActivate_); }
  bool glyphOnly() const { return glyphOnly_; }
  const QString& caption() const { return caption_; }
  QWidget* popover() const;
  QSize sizeHint() const override;
  QString fullText() const override { return glyphOnly_ ? QString() : caption_; }
  QString shownText() const override;
  // The whole caption, past the width a chip is allowed.
  QSize neededSize() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  // Reached by Tab: Space and Return open it, and a ring shows where the keyboard is.
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void paintFace(QPainter& p);

  QString caption_;
  std::optional<JournalCitation> citation_;
  bool glyphOnly_;
  std::function<void()> onActivate_;
  bool hover_ = false;
  QPointer<QWidget> popover_;
  mutable int captionWidth_ = -1;  // measured once: a layout pass asks the hint many times
};

}  // namespace lumo
