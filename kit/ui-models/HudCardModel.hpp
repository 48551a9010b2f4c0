#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui-models/CardSection.hpp"
#include "kit/ui-models/KeyPress.hpp"
#include "kit/ui-models/TimerQueue.hpp"

namespace lumo {

// What a keyboard-driven card (the day card, promise cards, previews) knows and decides:
// its rows, the selection over the live ones, the keys, resolving with a timed undo line
// and the done block. The view draws this and calls back in; it owns no other state.
//
// Delayed steps (the done circle's 0.55 s, a learned tick's 0.6 s, the undo line's 5 s) run
// on the given TimerQueue and hold the model weakly: they do nothing once it is gone.
class HudCardModel {
 public:
  static constexpr double undoSeconds = 5.0;
  static constexpr double doneCircleSeconds = 0.55;
  static constexpr double learnedTickSeconds = 0.6;
  static constexpr std::size_t shownProposals = 3;
  static constexpr const char* snoozeVerb = "Snoozed to tomorrow";

  struct Row {
    BriefItem item;
    std::size_t section = 0;
    bool isProposal = false;
    bool isInfo = false;
    bool canAct = false;
    bool canSnooze = false;
    bool hasCorrections = false;
    bool hasForgotten = false;
    bool hasCallChip = false;                 // the chip opens the call instead of the evidence
    std::vector<RefileTarget> refileTargets;  // asked once, when the row is built
    bool resolved = false;
    bool selected = false;
    bool doneTriggered = false;  // the done circle is filled
    bool gone = false;           // collapsed and hidden
    std::string resolvedText;    // the verb or the learned tick; empty while live
    bool learned = false;
  };

  // What the card shows, top to bottom, besides the title row.
  struct Block {
    enum class Kind { header, row, more };
    Kind kind;
    std::size_t section;
    std::size_t row = 0;    // for a row: its index in rows()
    std::size_t count = 0;  // for a more-row: the proposals or later rows behind it
  };

  // One entry of a row's corrections menu; a submenu entry holds the refile targets.
  struct MenuEntry {
    std::string title;
    std::optional<CorrectionVerb> verb;
    std::vector<RefileTarget> submenu;
  };

  HudCardModel(std::string title, std::vector<CardSection> sections,
               std::optional<std::string> footer, std::optional<std::string> endStateDate,
               bool doneState, TimerQueue& timers);
  HudCardModel(const HudCardModel&) = delete;
  HudCardModel& operator=(const HudCardModel&) = delete;

  const std::string& title() const { return title_; }
  const std::vector<CardSection>& sections() const { return sections_; }
  const std::optional<std::string>& footer() const { return footer_; }
  const std::optional<std::string>& endStateDate() const { return endStateDate_; }
  const std::vector<Row>& rows() const { return rows_; }
  const std::vector<Block>& blocks() const { return blocks_; }
  bool hasDecisions() const { return hasDecisions_; }
  int selection() const { return selection_; }
  int liveCount() const;
  bool undoVisible() const { return undoVisible_; }
  const std::string& undoText() const { return undoText_; }
  bool doneShown() const { return doneShown_; }
  bool receiptToggle() const { return static_cast<bool>(onToggleReceipt); }
  // The row shows a call chip, or an evidence chip (a citation or a provenance caption).
  bool hasChip(std::size_t row) const;

  // Keys as the card's table says; whether the key was consumed.
  bool handleKey(const KeyPress& key);
  // What the letters do on the selected row, as handleKey does it for that row's kind
  // ("D keep · X not real · Z undo" on a proposal); empty with no live row selected.
  std::string keyHint() const;
  void move(int step);
  // The keyboard reached one of the row's controls (Tab, a click): the selection follows, so
  // the row ringed is the row the letters and Return act on. False for a row not live.
  bool select(std::size_t row);
  // Selects the live row a drawer row (or a whole description) names: its clipped clause,
  // else a description it starts, else the space's first row; false when the space has none.
  bool focusRow(const std::string& space, const std::string& title);
  // Selects the row an evidence jump names (that description in that space, else the space's
  // first live row); none when the space has no live row. What opening it does is
  // EvidenceJump::target of the row's call chip and chip.
  std::optional<std::size_t> focusEvidenceRow(const std::string& space,
                                              const std::string& description);

  // Row actions, as the row's controls run them. Each does nothing on a resolved row.
  void done(std::size_t row);  // a work row's circle fills and resolves 0.55 s later
  void snooze(std::size_t row);
  void dismiss(std::size_t row);
  void act(std::size_t row);
  void forgotten(std::size_t row);
  void openCall(std::size_t row);
  void correct(std::size_t row, const CorrectionVerb& verb);
  std::vector<MenuEntry> correctionsMenu(std::size_t row) const;

  // Opens the proposals behind a section's "review N more…" row, or asks the owner for the
  // next page of a long section's rows ("N more…"); false when the section has neither.
  bool expandMore(std::size_t section);
  bool expandFirstMore();
  void undo();
  // The undo line of the action just taken ("Snoozed to tomorrow · Acme"), for its time; a
  // card built again in this one's place carries the line over.
  void showUndo(const std::string& text);
  // Runs now what the done circles are still waiting to do, before the card is replaced.
  void flushPending();
  // Shows the done block in place of the rows, once.
  void revealDoneBlock();

  // Hooks of the owner.
  std::function<void()> onResize;
  std::function<void()> onUndo;
  std::function<void()> onDismiss;
  std::function<void()> onGear;
  std::function<void()> onToggleReceipt;
  // Hooks of the view: redraw, open a row's corrections menu or its chip's evidence.
  std::function<void()> onChange;
  std::function<void(std::size_t row)> onShowCorrections;
  std::function<void(std::size_t row)> onOpenEvidence;

 private:
  void build();
  void addRow(std::size_t section, const BriefItem& item);
  void resolveRow(const BriefItem& item, const std::string& verb,
                  const CardSection::ItemAction& action);
  void advanceSelectionAfterResolve();
  void afterRecede();
  bool isLive(std::size_t row) const { return row < rows_.size() && !rows_[row].resolved; }
  std::optional<std::size_t> selectedLiveRow() const;
  void changed();
  void resized();
  std::weak_ptr<HudCardModel*> weak() const { return alive_; }

  std::string title_;
  std::vector<CardSection> sections_;
  std::optional<std::string> footer_;
  std::optional<std::string> endStateDate_;
  TimerQueue& timers_;
  std::vector<Row> rows_;
  std::vector<Block> blocks_;
  bool hasDecisions_ = false;
  int selection_ = -1;
  bool undoVisible_ = false;
  std::string undoText_;
  TimerQueue::Id undoWork_ = 0;
  bool doneShown_ = false;
  std::shared_ptr<HudCardModel*> alive_;
};

}  // namespace lumo
