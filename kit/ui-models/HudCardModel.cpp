/*
 * Turns a card's sections into rows and display blocks, then drives them through keys, selection
 * and resolution. Rows are flagged when resolved and never erased, so blocks and pending timers
 * can refer to them by index. Actions that resolve a row call the section's callback first, then
 * mark the row and move the selection to a live one; onChange and onResize tell the owner. Delayed
 * work holds a weak reference and does nothing once the model is gone.
 */
#include "kit/ui-models/HudCardModel.hpp"

#include <algorithm>

#include "kit/obligations/ProactiveEngine.hpp"
#include "kit/ui-models/NotchRowModel.hpp"

namespace lumo {

namespace {

// The character a letter key means, whatever the modifiers and case.
char letterOf(const KeyPress& key) {
  // Text of any other length gives 0, which matches no letter; a character outside A to Z is
  // returned as it is.
  if (key.text.size() != 1) return 0;
  const char c = key.text[0];
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

// Hooks are optional: an unset one is skipped, as calling an empty std::function would throw.
void run(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

HudCardModel::HudCardModel(std::string title, std::vector<CardSection> sections,
                           std::optional<std::string> footer,
                           std::optional<std::string> endStateDate, bool doneState,
                           TimerQueue& timers)
    : title_(std::move(title)),
      sections_(std::move(sections)),
      footer_(std::move(footer)),
      endStateDate_(std::move(endStateDate)),
      timers_(timers),
      alive_(std::make_shared<HudCardModel*>(this)) {
  build();
  if (doneState) revealDoneBlock();
}

// Lays out a header, the rows and any more-row for each section that has items; an empty section
// leaves no trace, not even its header.
void HudCardModel::build() {
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    const auto& section = sections_[s];
    if (section.items.empty()) continue;
    if (section.isDecision) hasDecisions_ = true;
    if (section.label) blocks_.push_back({Block::Kind::header, s});
    // Only proposals are cut short. The hidden ones get no row yet, so they are neither counted as
    // live nor reachable by the arrows until expandMore adds them.
    const std::size_t shown =
        section.isDecision ? std::min(section.items.size(), shownProposals) : section.items.size();
    for (std::size_t i = 0; i < shown; ++i) {
      addRow(s, section.items[i]);
      blocks_.push_back({Block::Kind::row, s, rows_.size() - 1});
    }
    if (shown < section.items.size())
      blocks_.push_back({Block::Kind::more, s, 0, section.items.size() - shown});
    // A long section's later rows were never made: its more-row asks the owner for them.
    if (section.moreRows > 0 && section.onMore)
      blocks_.push_back({Block::Kind::more, s, 0, section.moreRows});
  }
}

void HudCardModel::addRow(std::size_t s, const BriefItem& item) {
  const auto& section = sections_[s];
  Row row;
  row.item = item;
  row.section = s;
  row.isProposal = section.isDecision;
  // A section marked as both decision and info counts as a decision, so its rows can still be
  // resolved.
  row.isInfo = section.isInfo && !section.isDecision;
  const bool controls = !row.isProposal && !row.isInfo;
  row.canAct = static_cast<bool>(section.onAct);
  row.canSnooze = static_cast<bool>(section.onSnooze);
  row.hasCorrections = controls && static_cast<bool>(section.onCorrect);
  row.hasForgotten = controls && static_cast<bool>(section.onForgotten);
  row.hasCallChip = item.callOrigin && section.onOpenCallOrigin;
  if (section.refileTargets) row.refileTargets = section.refileTargets(item);
  rows_.push_back(std::move(row));
}

int HudCardModel::liveCount() const {
  return static_cast<int>(
      std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return !r.resolved; }));
}

// The stored index can outlive its row's live state, so callers ask here instead of reading
// selection_ directly.
std::optional<std::size_t> HudCardModel::selectedLiveRow() const {
  if (selection_ < 0 || !isLive(static_cast<std::size_t>(selection_))) return std::nullopt;
  return static_cast<std::size_t>(selection_);
}

bool HudCardModel::hasChip(std::size_t row) const {
  const auto& r = rows_[row];
  return r.hasCallChip || r.item.citation || (r.item.provenance && !r.item.provenance->empty());
}

// Returns whether the key was used. Return, Escape and the arrows come first, then the card-wide
// letters Z, T and M; the remaining letters need a selected live row.
bool HudCardModel::handleKey(const KeyPress& key) {
  using K = KeyPress::Key;
  std::vector<std::size_t> live;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (isLive(i)) live.push_back(i);

  if (key.key == K::returnKey) {
    std::optional<std::size_t> target = selectedLiveRow();
    // With nothing selected, a lone live row is the target; with several, Return toggles the
    // receipt instead.
    if (!target && live.size() == 1) target = live.front();
    if (target) {
      act(*target);
    } else {
      run(onToggleReceipt);
    }
    return true;
  }
  if (key.key == K::escape) {
    run(onDismiss);
    return true;
  }
  if (key.key == K::down || key.key == K::up) {
    move(key.key == K::down ? 1 : -1);
    return true;
  }
  const char c = letterOf(key);
  // Handled before the selection check, so undo still works when no row is left to select.
  if (c == 'z') {
    undo();
    return true;
  }
  if (key.text.empty()) return false;
  if (c == 't' && onToggleReceipt) {
    onToggleReceipt();
    return true;
  }
  // With no more-row to open, M falls through and ends up unused.
  if (c == 'm' && expandFirstMore()) return true;
  const auto selected = selectedLiveRow();
  if (!selected) return false;
  const std::size_t i = *selected;
  const Row& row = rows_[i];
  switch (c) {
    case 'd':
    case 'e':
      // A proposal resolves at once; an ordinary row goes through done and its short delay.
      if (row.isProposal) {
        resolveRow(row.item, sections_[row.section].primaryVerb, sections_[row.section].onPrimary);
      } else if (!row.isInfo) {
        done(i);
      }
      return true;
    case 'l':
    case 's':
      if (!row.isProposal && !row.isInfo) snooze(i);
      return true;
    case 'x':
      if (!row.isInfo) dismiss(i);
      return true;
    case 'c':
      // C and F are passed on when the row lacks the action, whereas D, S, X and V are taken even
      // if nothing happens.
      if (!row.hasCorrections) return false;
      if (onShowCorrections) onShowCorrections(i);
      return true;
    case 'f':
      if (!row.hasForgotten) return false;
      forgotten(i);
      return true;
    case 'v':
      if (row.hasCallChip) {
        openCall(i);
      } else if (hasChip(i) && onOpenEvidence) {
        onOpenEvidence(i);
      }
      return true;
    default:
      return false;
  }
}

// Lists the keys for the selected row, for example "D done · X dismiss · Z undo" when it cannot be
// snoozed; an info row shows only the undo key.
std::string HudCardModel::keyHint() const {
  const auto selected = selectedLiveRow();
  if (!selected) return {};
  const Row& row = rows_[*selected];
  std::vector<std::string> keys;
  if (row.isProposal) {
    keys = {"D keep", "X not real"};
  } else if (!row.isInfo) {
    keys.push_back("D done");
    if (row.canSnooze) keys.push_back("S tomorrow");
    keys.push_back("X dismiss");
  }
  keys.push_back("Z undo");
  std::string hint;
  for (const auto& k : keys) hint += (hint.empty() ? "" : " \u00b7 ") + k;
  return hint;
}

void HudCardModel::move(int step) {
  std::vector<std::size_t> live;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (isLive(i)) live.push_back(i);
  if (live.empty()) return;
  // With no usable selection, down starts at the first live row and up at the last.
  std::size_t target = step > 0 ? live.front() : live.back();
  if (selection_ >= 0) {
    const auto at = std::find(live.begin(), live.end(), static_cast<std::size_t>(selection_));
    if (at != live.end()) {
      // Steps among live rows only and stops at the ends. With live rows 0, 2 and 3 and row 2
      // selected, down gives position 2, which is row 3; another down stays there.
      const auto pos = static_cast<long>(at - live.begin()) + step;
      target =
          live[static_cast<std::size_t>(std::clamp(pos, 0L, static_cast<long>(live.size()) - 1))];
    }
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].selected = i == target;
  selection_ = static_cast<int>(target);
  changed();
}

bool HudCardModel::select(std::size_t row) {
  if (!isLive(row)) return false;
  // Selecting the same row again succeeds without notifying the owner.
  if (selection_ == static_cast<int>(row)) return true;
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].selected = i == row;
  selection_ = static_cast<int>(row);
  changed();
  return true;
}

bool HudCardModel::focusRow(const std::string& space, const std::string& title) {
  // The live rows as the drawer knows them: the drawer's clipped clause, else a row its
  // title starts, else the space's first row.
  std::vector<std::size_t> live;
  std::vector<NotchRowModel::CardRow> listed;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!isLive(i)) continue;
    live.push_back(i);
    listed.push_back({rows_[i].item.space, rows_[i].item.description});
  }
  const auto pick = NotchRowModel::focusIndex(space, title, listed, ProactiveEngine::clip);
  if (!pick) return false;
  // The pick counts live rows only, so it is mapped back: if row 0 is resolved, pick 0 means row
  // 1.
  const auto chosen = live[static_cast<std::size_t>(*pick)];
  for (std::size_t j = 0; j < rows_.size(); ++j) rows_[j].selected = j == chosen;
  selection_ = static_cast<int>(chosen);
  changed();
  return true;
}

// Prefers the live row whose space and description both match exactly, else takes the first live
// row of that space. Returns the row it selected, or nothing and leaves the selection as it was.
std::optional<std::size_t> HudCardModel::focusEvidenceRow(const std::string& space,
                                                          const std::string& description) {
  std::optional<std::size_t> pick;
  for (std::size_t i = 0; i < rows_.size() && !pick; ++i)
    if (isLive(i) && rows_[i].item.space == space && rows_[i].item.description == description)
      pick = i;
  for (std::size_t i = 0; i < rows_.size() && !pick; ++i)
    if (isLive(i) && rows_[i].item.space == space) pick = i;
  if (!pick) return std::nullopt;
  for (std::size_t j = 0; j < rows_.size(); ++j) rows_[j].selected = j == *pick;
  selection_ = static_cast<int>(*pick);
  changed();
  return pick;
}

void HudCardModel::done(std::size_t i) {
  if (!isLive(i) || rows_[i].isInfo) return;
  const auto& section = sections_[rows_[i].section];
  if (rows_[i].isProposal) {
    resolveRow(rows_[i].item, section.primaryVerb, section.onPrimary);
    return;
  }
  // A second press while the circle shows must not start another timer.
  if (rows_[i].doneTriggered) return;
  rows_[i].doneTriggered = true;
  changed();
  // The filled circle shows for a moment before the row leaves.
  timers_.schedule(doneCircleSeconds, [weak = weak(), i] {
    if (auto self = weak.lock()) {
      HudCardModel& m = **self;
      if (m.rows_[i].resolved) return;  // dismissed or corrected meanwhile
      const auto& s = m.sections_[m.rows_[i].section];
      m.resolveRow(m.rows_[i].item, s.primaryVerb, s.onPrimary);
    }
  });
}

// Resolves at once the rows still waiting on their circle, so their callbacks are not lost if the
// card goes away first. The timers that fire later find the row resolved and stop.
void HudCardModel::flushPending() {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!rows_[i].doneTriggered || rows_[i].resolved) continue;
    const auto& s = sections_[rows_[i].section];
    resolveRow(rows_[i].item, s.primaryVerb, s.onPrimary);
  }
}

void HudCardModel::snooze(std::size_t i) {
  if (!isLive(i) || rows_[i].isInfo || rows_[i].isProposal || !rows_[i].canSnooze) return;
  resolveRow(rows_[i].item, snoozeVerb, sections_[rows_[i].section].onSnooze);
}

void HudCardModel::dismiss(std::size_t i) {
  if (!isLive(i) || rows_[i].isInfo) return;
  const auto& section = sections_[rows_[i].section];
  resolveRow(rows_[i].item, section.dismissVerb, section.onDismiss);
}

void HudCardModel::act(std::size_t i) {
  if (!isLive(i) || !rows_[i].canAct) return;
  // Copies: the action may rebuild or close the card.
  const auto action = sections_[rows_[i].section].onAct;
  const auto item = rows_[i].item;
  action(item);
}

void HudCardModel::forgotten(std::size_t i) {
  if (!isLive(i) || !rows_[i].hasForgotten) return;
  const auto action = sections_[rows_[i].section].onForgotten;
  const auto item = rows_[i].item;
  action(item);
}

void HudCardModel::openCall(std::size_t i) {
  // Liveness is not checked, so the call of a resolved row can still be opened; the card's own
  // state does not change.
  if (i >= rows_.size() || !rows_[i].hasCallChip) return;
  const auto action = sections_[rows_[i].section].onOpenCallOrigin;
  const auto item = rows_[i].item;
  action(item);
}

// Builds the menu in display order. The entry for a wrong space carries the list of targets in
// place of a verb, since the verb depends on which target is picked.
std::vector<HudCardModel::MenuEntry> HudCardModel::correctionsMenu(std::size_t i) const {
  std::vector<MenuEntry> menu;
  if (i >= rows_.size() || !rows_[i].hasCorrections) return menu;
  const auto& section = sections_[rows_[i].section];
  if (section.directionFlip)
    menu.push_back({section.directionFlip->title,
                    CorrectionVerb::wrongDirection(section.directionFlip->to),
                    {}});
  // Such a section offers the flip at most, and an empty menu if it has none.
  if (section.directionFlipOnly) return menu;
  if (!rows_[i].refileTargets.empty())
    menu.push_back({"Wrong space", std::nullopt, rows_[i].refileTargets});
  menu.push_back({"Not true \u2014 forget it", CorrectionVerb::notTrue(), {}});
  menu.push_back({"Never this kind", CorrectionVerb::neverThisKind(), {}});
  return menu;
}

void HudCardModel::correct(std::size_t i, const CorrectionVerb& verb) {
  if (!isLive(i) || !rows_[i].hasCorrections) return;
  // A pick that names no target does nothing.
  const bool needsTarget = verb.kind == CorrectionVerb::Kind::wrongSpace ||
                           verb.kind == CorrectionVerb::Kind::wrongDirection;
  if (needsTarget && verb.to.empty()) return;
  const auto action = sections_[rows_[i].section].onCorrect;
  const auto item = rows_[i].item;
  action(item, verb);
  // The row is resolved now, so keys skip it, but it stays visible with its learned text until the
  // timer sets gone. No undo strip is shown on this path.
  Row& row = rows_[i];
  row.resolved = true;
  row.learned = true;
  row.selected = false;
  row.resolvedText = verb.learnedTick();
  changed();
  timers_.schedule(learnedTickSeconds, [weak = weak(), i] {
    if (auto self = weak.lock()) {
      HudCardModel& m = **self;
      m.rows_[i].gone = true;
      m.afterRecede();
    }
  });
}

// Runs after a corrected row has left: moves the selection on if its row is no longer live, and
// shows the done block when no live row remains.
void HudCardModel::afterRecede() {
  changed();
  resized();
  if (!selectedLiveRow()) advanceSelectionAfterResolve();
  if (liveCount() == 0) revealDoneBlock();
}

// Common end of done, snooze, dismiss and the proposal keys: runs the callback, retires the row,
// then offers undo under the verb and company.
void HudCardModel::resolveRow(const BriefItem& item, const std::string& verb,
                              const CardSection::ItemAction& action) {
  // Copies: the callback may change what the references point at.
  const BriefItem resolved = item;
  const std::string text = verb;
  if (action) {
    const auto callback = action;
    callback(resolved);
  }
  // Searched for only after the callback, by space and description, taking the first unresolved
  // match. If none is left, the undo strip still appears.
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) {
    return !r.resolved && r.item.space == resolved.space &&
           r.item.description == resolved.description;
  });
  if (found != rows_.end()) {
    found->resolved = true;
    found->selected = false;
    found->gone = true;
    found->resolvedText = text;
    changed();
    resized();
    if (!selectedLiveRow()) advanceSelectionAfterResolve();
  }
  showUndo(text + " \u00b7 " + resolved.company);
}

// Selects the first live row from the top, not the one nearest to the row that left; with none
// live the selection stays at -1.
void HudCardModel::advanceSelectionAfterResolve() {
  selection_ = -1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    rows_[i].selected = selection_ < 0 && isLive(i);
    if (rows_[i].selected) selection_ = static_cast<int>(i);
  }
  changed();
}

void HudCardModel::showUndo(const std::string& text) {
  if (doneShown_) return;
  undoText_ = text;
  undoVisible_ = true;
  changed();
  resized();
  // The earlier timer has to go first, or it would hide the new text before its full time is up.
  timers_.cancel(undoWork_);
  undoWork_ = timers_.schedule(undoSeconds, [weak = weak()] {
    if (auto self = weak.lock()) {
      HudCardModel& m = **self;
      m.undoWork_ = 0;
      m.undoVisible_ = false;
      m.changed();
      m.resized();
    }
  });
}

// The hook runs even when the strip has already gone; the strip's state only decides whether the
// view is told.
void HudCardModel::undo() {
  timers_.cancel(undoWork_);
  undoWork_ = 0;
  const bool wasVisible = undoVisible_;
  undoVisible_ = false;
  if (wasVisible) changed();
  run(onUndo);
  if (wasVisible) resized();
}

// Opens the section's more-row. A decision section unfolds here from items it already holds; any
// other asks the owner for its page and leaves the blocks as they are.
bool HudCardModel::expandMore(std::size_t s) {
  const auto more = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) {
    return b.kind == Block::Kind::more && b.section == s;
  });
  if (more == blocks_.end()) return false;
  if (!sections_[s].isDecision) {
    // A copy: the owner's page replaces this card.
    const auto page = sections_[s].onMore;
    page();
    return true;
  }
  const auto& items = sections_[s].items;
  std::vector<Block> opened;
  // Starts where build stopped. The new rows go to the end of rows_, so existing indexes stay
  // valid, while their blocks take the place of the more-row.
  for (std::size_t i = shownProposals; i < items.size(); ++i) {
    addRow(s, items[i]);
    opened.push_back({Block::Kind::row, s, rows_.size() - 1});
  }
  const auto at = blocks_.erase(more);
  blocks_.insert(at, opened.begin(), opened.end());
  changed();
  resized();
  return true;
}

bool HudCardModel::expandFirstMore() {
  for (const auto& b : blocks_)
    if (b.kind == Block::Kind::more) return expandMore(b.section);
  return false;
}

// A one-way switch: a second call does nothing, and showUndo is ignored from here on. The pending
// undo timer is cancelled along with the strip it would have hidden.
void HudCardModel::revealDoneBlock() {
  if (doneShown_) return;
  doneShown_ = true;
  timers_.cancel(undoWork_);
  undoWork_ = 0;
  undoVisible_ = false;
  selection_ = -1;
  for (auto& r : rows_) r.selected = false;
  changed();
  resized();
}

void HudCardModel::changed() { run(onChange); }
void HudCardModel::resized() { run(onResize); }

}  // namespace lumo
