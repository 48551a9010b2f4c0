#pragma once
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cstddef>

#include "app/cards/ClickView.hpp"
#include "kit/ui-models/HudCardModel.hpp"

class QLabel;
class QGraphicsOpacityEffect;

namespace lumo {

class BodyText;
class CitationChip;

// The round done control of a work row: fills with the accent colour once triggered.
class DoneCircle : public ClickView {
  Q_OBJECT
 public:
  explicit DoneCircle(std::function<void()> onDone, QWidget* parent = nullptr);
  void setHover(bool hover);
  void setDone(bool done);
  bool isDone() const { return done_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  bool hover_ = false;
  bool done_ = false;
};

// One row of a keyboard card, drawn from the card model's row; every control calls back
// into the model, which decides.
class BriefRow : public QWidget {
  Q_OBJECT
 public:
  BriefRow(HudCardModel& model, std::size_t index, QWidget* parent = nullptr);
  // Follows the model's row: selection, done fill, learned tick, gone.
  void sync();
  void showCorrectionsMenu();
  std::size_t index() const { return index_; }
  CitationChip* chip() const { return chip_; }
  DoneCircle* doneCircle() const { return doneCircle_; }
  ClickView* control(const QString& accessibleName) const;
  QMenu* correctionsMenu() const { return menu_.data(); }
  // Says in a transient popover above the row that no evidence survived.
  void showHonestEvidenceNote(const QString& text);
  // The still image of a learned tick for previews: no animation, no state change.
  void previewFreezeLearnedTick(const QString& text);
  QWidget* honestNote() const { return note_.data(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  const HudCardModel::Row& row() const { return model_.rows()[index_]; }
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildControls(QWidget* parent);
  void updateAccessibleName();

  HudCardModel& model_;
  std::size_t index_;
  QWidget* content_ = nullptr;
  QGraphicsOpacityEffect* contentFade_ = nullptr;
  DoneCircle* doneCircle_ = nullptr;
  CitationChip* chip_ = nullptr;
  BodyText* body_ = nullptr;
  ClickView* correctionsAnchor_ = nullptr;
  QLabel* tick_ = nullptr;
  QPointer<QMenu> menu_;
  QPointer<QWidget> note_;
  bool hover_ = false;
  bool learnedShown_ = false;
};

// The row of a decision section that opens its other proposals.
class ReviewMoreRow : public ClickView {
  Q_OBJECT
 public:
  ReviewMoreRow(std::size_t count, std::function<void()> onExpand, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace lumo
