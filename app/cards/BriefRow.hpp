#pragma once
#include <QMenu>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <cstddef>
#include <vector>

#include "app/cards/ClickView.hpp"
#include "app/island/PaintedText.hpp"
#include "kit/ui-models/HudCardModel.hpp"

class QHBoxLayout;
class QPainter;
class QRectF;
class QLabel;

namespace lumo {

class BodyText;
class Veil;
class CitationChip;

// The round done control of a work row: fills with the accent colour once triggered and
// pops its check mark in on a spring.
class DoneCircle : public ClickView {
  Q_OBJECT
 public:
  explicit DoneCircle(std::function<void()> onDone, QWidget* parent = nullptr);
  void setHover(bool hover);
  // Fills the circle, once; `still` draws the filled end state at once.
  void trigger(bool still);
  bool isDone() const { return done_; }
  // How far the fill, the check's fade and its pop have come (1, 1, 1 when settled).
  double fill() const { return fill_; }
  double checkOpacity() const { return checkOpacity_; }
  double checkScale() const { return checkScale_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void paintFace();
  static void paintCircle(QPainter& p, const QRectF& circle, bool hover, double fill);

  bool hover_ = false;
  bool done_ = false;
  double fill_ = 0;
  double checkOpacity_ = 0;
  double checkScale_ = 1;
};

// One row of a keyboard card, drawn from the card model's row; every control calls back
// into the model, which decides.
class BriefRow : public QWidget {
  Q_OBJECT
  // Read by the layout check: the rows of one list share one header pattern.
  Q_PROPERTY(QString listName READ listName)
  Q_PROPERTY(QString listPattern READ listPattern)

 public:
  BriefRow(HudCardModel& model, std::size_t index, QWidget* parent = nullptr);
  // The selected row's mark: a bar this wide in the accent colour along its left edge.
  static constexpr int kSelectionBarWidth = 3;
  // Follows the model's row: selection, done fill, learned tick, gone. A row the model
  // calls gone collapses first and hides when that is drawn.
  void sync();
  // The still image of a learned tick for the preview images; the row stays as it is.
  void previewFreezeLearnedTick(const QString& text);
  // Runs once, when the row has left (its collapse drawn, or at once without one).
  std::function<void()> onGone;
  // Draws end states at once: the card renders for image files only.
  bool renderOffscreen = false;
  bool collapsing() const { return departure_ == Departure::collapsing; }
  bool departed() const { return departure_ == Departure::gone; }
  double backgroundAlpha() const { return background_; }
  QLabel* learnedTick();
  QWidget* content() const { return content_; }
  void showCorrectionsMenu();
  std::size_t index() const { return index_; }
  CitationChip* chip() const { return chip_; }
  DoneCircle* doneCircle() const { return doneCircle_; }
  // A control of the row by what it does ("Dismiss"), or by its whole accessible name.
  ClickView* control(const QString& name) const;
  // Whether the row shows itself selected (its bar), as screen readers are told.
  bool selectedShown() const { return selectedShown_; }
  QMenu* correctionsMenu() const { return menu_.data(); }
  // Says in a transient popover above the row that no evidence survived.
  void showHonestEvidenceNote(const QString& text);
  QWidget* honestNote() const { return note_.data(); }
  // The header's two patterns: labels and controls on one line, or the controls on a line
  // of their own under the labels. A row asks for two lines when one would not hold its
  // labels and controls; the card gives every row of a list the same pattern.
  // The header (none on a bare row) and the texts it paints itself: the company, then the
  // date, in the header's coordinates.
  QWidget* header() const { return header_; }
  QHBoxLayout* controlStrip() const { return controls_; }
  std::vector<PaintedLine> headerTexts() const;
  const QString& listName() const { return listName_; }
  void setListName(const QString& name) { listName_ = name; }
  // "one line" or "two lines"; empty for a row without controls.
  QString listPattern() const;
  bool headerNeedsTwoLines() const { return needsTwoLines_; }
  bool headerOnTwoLines() const { return twoLines_; }
  void setHeaderOnTwoLines(bool twoLines);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tells screen readers the row was selected or let go.
  void announceSelection();
  enum class Departure { none, collapsing, gone };

  const HudCardModel::Row& row() const { return model_.rows()[index_]; }
  // The background the selection and the hover ask for.
  double restingBackground() const;
  void showTick(const QString& text, bool animated);
  void setTickShown(double shown);
  void placeTick();
  void depart();
  void finishDeparture();
  QWidget* buildHeader(QWidget* parent);
  QHBoxLayout* buildControls(QWidget* parent);
  // The act button gives up its width (down to 44) before the header's date is cut.
  void fitAct();
  void updateAccessibleName();

  HudCardModel& model_;
  std::size_t index_;
  QWidget* content_ = nullptr;
  Veil* contentVeil_ = nullptr;
  DoneCircle* doneCircle_ = nullptr;
  CitationChip* chip_ = nullptr;
  BodyText* body_ = nullptr;
  ClickView* correctionsAnchor_ = nullptr;
  QWidget* header_ = nullptr;
  QHBoxLayout* headerLabels_ = nullptr;  // company, date and chip
  QHBoxLayout* headerLine_ = nullptr;    // the labels, and the controls on one line
  // The controls' strip: a line of the header's layout, its buttons the header's own (a
  // widget of its own per row was one more to make and paint for nothing it draws).
  QHBoxLayout* controls_ = nullptr;
  int controlsBesideAct_ = 0;  // the strip's width less the act button's
  bool needsTwoLines_ = false;
  bool twoLines_ = false;
  QString listName_;
  TextClickView* act_ = nullptr;
  int actWidth_ = 0;  // as wide as its label needs (44 at least)
  QLabel* tick_ = nullptr;

  QPointer<QMenu> menu_;
  QPointer<QWidget> note_;
  QPointer<QVariantAnimation> backgroundFade_;
  bool hover_ = false;
  bool learnedShown_ = false;
  bool selectedShown_ = false;
  double background_ = 0;
  Departure departure_ = Departure::none;
};

// The row of a decision section that opens its other proposals.
class ReviewMoreRow : public ClickView, public PaintedText {
  Q_OBJECT
 public:
  // "review N more…" behind staged proposals; "N more…" behind a long section's rows.
  ReviewMoreRow(std::size_t count, std::function<void()> onExpand, QWidget* parent = nullptr,
                bool proposals = true);
  QString fullText() const override { return text(); }
  QSize neededSize() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace lumo
