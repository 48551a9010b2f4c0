#pragma once
#include <QPointer>
#include <map>
#include <memory>

#include "app/island/IslandCard.hpp"
#include "kit/ui-models/Evidence.hpp"
#include "kit/ui-models/HudCardModel.hpp"

class QLabel;
class QScreen;
class QVBoxLayout;

namespace lumo {

class BriefRow;
class ClickView;
class PaintedLabel;
class PillButton;
class QtTimerQueue;
class ReviewMoreRow;

// The keyboard card the island presents for the day card, promise cards and previews:
// the title with its dot, sections of rows, the undo line, an optional footer and receipt
// link, and the done block. What it does is the model's; this draws it.
class HudCard final : public IslandCard {
  Q_OBJECT
 public:
  static constexpr int kWidth = 460;
  // What the gear and the close button take of each top corner (10 + 28 + 2 + 28 + 6).
  static constexpr int kCornerControls = 74;

  // `firstScreen`: the height the drawer can show at most, in points. Rows that start
  // below it are built once the card has been painted (or when asked for), and stand as
  // empty slots of about their height until then: a summon waits only for what shows.
  // 0 builds every row now.
  HudCard(const std::string& title, std::vector<CardSection> sections,
          std::optional<std::string> footer, std::optional<std::string> endStateDate,
          bool doneState, int firstScreen = 0, QWidget* parent = nullptr);
  ~HudCard() override;

  HudCardModel& model() { return *model_; }
  const HudCardModel& model() const { return *model_; }
  bool hasDecisions() const { return model_->hasDecisions(); }

  // The receipt link row, above the footer; its key ("t", or Return with nothing to act
  // on) runs the same action.
  void addReceiptToggle(const std::string& label, std::function<void()> action);

  // Freezes the "refiled" tick on the first row that offers corrections, for the preview
  // images, and refits the card.
  void previewShowLearnedTick();
  // Draws every change at its end state at once: the card renders for image files only.
  // On by default where the platform draws nowhere.
  void setRenderOffscreen(bool offscreen);
  bool renderOffscreen() const { return renderOffscreen_; }

  bool handleKey(const KeyPress& key) override;
  int unresolvedCount() const override { return model_->liveCount(); }
  void revealDoneBlock(bool animated) override;

  // Selects the row an evidence jump names and opens what backs it: the call transcript,
  // the evidence popover, or the honest note that nothing survived.
  EvidenceJump::Target focusAndOpenEvidence(const std::string& space,
                                            const std::string& description);

  // Where the keyboard is within the card, so a card built again in its place (a new read,
  // a page) puts it back: the row's item and the control's place among its stops, or a
  // control outside the rows by its object name. None while the card does not hold it.
  struct KeyboardPlace {
    std::optional<std::string> rowKey;
    std::size_t control = 0;
    QString objectName;
  };
  std::optional<KeyboardPlace> keyboardPlace() const;
  // The same control here: the row with that item, else the selected row, at the same
  // place; else the named control; else the card's first stop.
  void takeKeyboardPlace(const KeyboardPlace& place);

  // Builds the row first when it still waits below the first screen.
  BriefRow* rowView(std::size_t index);
  // The undo line and the done block are hidden until needed, and made then (or when asked).
  QWidget* undoLine();
  QLabel* undoLabel();
  // What the letters do on the selected row; made when a row is first selected.
  QLabel* keyHint() const { return keyHint_; }
  QWidget* doneBlock();
  QWidget* receiptToggleRow() const { return receiptToggle_.data(); }
  ClickView* closeButton() const { return close_; }
  ClickView* gearButton() const { return gear_; }
  std::vector<ReviewMoreRow*> moreRows() const;

  QSize sizeHint() const override;
  void setVisible(bool visible) override;

  // The tallest room a drawer has on any screen: what a summoned card builds at once.
  static int firstScreenHeight();
  // Rows still waiting below the first screen; builds them now.
  std::size_t deferredRows() const { return slots_.size(); }
  void buildDeferredRows();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QScreen* screenBeforeHosting() const;
  void layoutBlocks();
  void sync();
  void resized();
  void rowGone();
  bool rowCollapsing() const;
  QWidget* sectionHeader(const CardSection& section);
  void buildUndoRow();
  BriefRow* buildRow(std::size_t index);
  // Gives every row of each list one header pattern (see BriefRow::setHeaderOnTwoLines).
  void matchHeaderPatterns();
  QWidget* buildDoneBlock();
  // One keyboard cursor: Tab reaching a row's control selects that row, and the arrows
  // moving the selection take the ring along to the selected row's control.
  void selectionFollowsFocus(QWidget* now);
  void ringFollowsSelection();
  // Tab reaches the rows first, the corner controls last.
  void cornerControlsLast();

  std::unique_ptr<QtTimerQueue> timers_;
  std::unique_ptr<HudCardModel> model_;
  QVBoxLayout* root_ = nullptr;
  QWidget* items_ = nullptr;
  QVBoxLayout* itemsLayout_ = nullptr;
  QWidget* undoRow_ = nullptr;
  QLabel* undoLabel_ = nullptr;
  QLabel* keyHint_ = nullptr;
  PaintedLabel* title_ = nullptr;
  QPointer<QWidget> footer_;
  QPointer<QWidget> receiptToggle_;
  QWidget* doneBlock_ = nullptr;
  ClickView* close_ = nullptr;
  ClickView* gear_ = nullptr;
  std::map<std::size_t, BriefRow*> rows_;
  std::map<std::size_t, QWidget*> headers_;
  std::map<std::size_t, ReviewMoreRow*> more_;
  std::map<std::size_t, QWidget*> slots_;  // rows not built yet, by row index
  int firstScreen_ = 0;
  bool deferredScheduled_ = false;
  bool renderOffscreen_ = false;
  bool revealAnimated_ = true;  // the model's own reveal, after a learned row recedes
  bool doneDrawn_ = false;
  bool syncing_ = false;
  bool movingRing_ = false;
  int ringSelection_ = -1;  // the selection the ring last followed
};

}  // namespace lumo
