#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/TaskRunner.hpp"
#include "kit/base/Time.hpp"
#include "kit/drafting/SwapComposer.hpp"
#include "kit/guards/SuppressGrounding.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/ActionScript.hpp"
#include "kit/hands/Hand.hpp"
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/hands/InsertPolicy.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/hands/RunbookPlan.hpp"
#include "kit/model/ModelProvider.hpp"
#include "kit/obligations/BriefItem.hpp"
#include "kit/spaces/SpaceResolver.hpp"

namespace lumo {

// What the drafting flows need of the running app: the island, the activity feed, the
// hands and the typist, the clipboard, opening files and applications, the day card, the
// eye, the blind switch, the clock and ids, and the field in front. The app implements it
// on its delegate; tests record every call. Every call is made on the main thread, but for
// the typist's, made from work on typist().
class DraftingHost {
 public:
  virtual ~DraftingHost() = default;

  // Work off the main thread, results back on it.
  virtual TaskRunner& tasks() = 0;
  // The typist's own worker: typing, read-back and undo run there one at a time, in order,
  // and their results come back on the main thread. The calls marked "typist" below are
  // made only from work run on it. Tests type inline.
  virtual TaskRunner& typist() {
    static InlineTaskRunner inlineTypist;
    return inlineTypist;
  }
  virtual TimePoint now() = 0;
  virtual std::string newUuid() = 0;  // upper-case text form
  virtual std::string today() = 0;    // "yyyy-MM-dd" in the local time zone

  // Switches read at every use.
  virtual bool blinded() = 0;
  virtual bool liveSuppressEnabled() = 0;
  virtual bool gateWiringEnabled() = 0;
  // The drafting provider (the hosted one, else the local model server); null for none.
  virtual ModelProviderPtr draftProvider() = 0;
  // The floor every typing flow checks first (the sealed perception policy).
  virtual const InsertPolicy& insertPolicy() = 0;
  // The delegate's current space decision, read by "Draft into this field" only.
  virtual SwitchDecision priorDecision() = 0;

  // Island. `show` may be refused while a higher-ranked card is visible.
  virtual void showNotice(const std::string& text, double seconds) = 0;
  virtual void hideIsland() = 0;
  // The review card at the catch rank for `seconds`; false when the island refused it.
  // `onType` gets the card's current text (from its button or Return); `onCancel` its ✕.
  virtual bool showReviewCard(const std::string& body, const std::string& company,
                              const std::vector<SuppressGrounding::Flag>& flags, double seconds,
                              std::function<void(const std::string&)> onType,
                              std::function<void()> onCancel) = 0;
  // The undo card at the ambient rank; false when refused.
  virtual bool showUndoCard(const std::string& message, double seconds,
                            std::function<void()> onUndo) = 0;
  // The switch card: 6 s, or the 30 s read window with the keyboard when summoned.
  virtual void showWhisperCard(const SwapPayload& swap, double confidence,
                               const std::optional<std::string>& footnote,
                               const std::string& ctaTitle, bool summoned,
                               std::function<void()> onCTA) = 0;

  virtual HandActivityCenter& activities() = 0;
  virtual void refreshEye() = 0;
  virtual void setEyeError(bool on) = 0;
  virtual bool eyeError() = 0;
  virtual void setDraftInFlight(int count) = 0;

  // Hands and the typist.
  virtual HandOutcome performHand(const ActionScript& script, bool actionClicked) = 0;
  // performHand with the hand's run on typist(), between `before` and `after` (there too);
  // the gate decides and records on the main thread, where `done` gets the outcome.
  virtual void performHandOnTypist(const ActionScript& script, bool actionClicked,
                                   std::function<void()> before, std::function<void()> after,
                                   std::function<void(HandOutcome)> done) {
    before();
    HandOutcome outcome = performHand(script, actionClicked);
    after();
    done(std::move(outcome));
  }
  virtual void logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space) = 0;
  // The typist directly (gate wiring off); throws as Inserter::insert does. Typist.
  virtual InsertOutcome insert(const std::string& text, const InsertTarget& target) = 0;
  // The front application's field, captured when the operator acts; none with no front app.
  virtual std::optional<InsertTarget> currentInsertTarget() = 0;
  // Just before typing: gives the captured window the focus back when one of our cards
  // took it meanwhile, and returns the wait for that window to be in front again (bounded;
  // empty when there is nothing to wait for), which runs on the typist before its checks,
  // never on the main thread. The typist itself refuses when focus is elsewhere.
  virtual std::function<void()> refocus(const InsertTarget&) { return {}; }
  virtual std::optional<std::string> focusedFieldText() = 0;
  // The typist's account of where its last insert for `target` left the reply, once; none
  // when nothing of it went anywhere (or not the accessibility typist). Typist.
  virtual std::optional<AccessibilityInserter::Landing> takeLanding(const InsertTarget&) {
    return std::nullopt;
  }
  // The field a reply went into for `target`, wherever the focus is now. Typist.
  virtual std::optional<std::string> writtenFieldText(const InsertTarget&) {
    return focusedFieldText();
  }
  // Puts a field back; none when the typist cannot (not the accessibility typist). Typist.
  virtual std::optional<AccessibilityInserter::RestoreOutcome> restoreField(
      const std::string& prior, const std::string& expecting, const InsertTarget& target) = 0;
  // Runs `then` on the main thread once the desktop's keys prompt is answered: a typing
  // step that found it up (a deferred hand, an insert or undo waiting for the keys
  // permission) runs its flow again from the top then.
  virtual void whenKeysAnswered(std::function<void()> then) = 0;
  // Concealed, cleared after `clearAfterSeconds` when still there.
  virtual void copyToClipboard(const std::string& text, int clearAfterSeconds) = 0;

  // The system's openers; each says whether it worked.
  virtual bool openFile(const std::string& path) = 0;
  virtual bool activateApp(const std::optional<std::string>& bundleID,
                           const std::optional<std::string>& appName) = 0;

  // The day card.
  virtual void presentDay(double seconds,
                          const std::optional<std::pair<std::string, std::string>>& focus,
                          bool summoned) = 0;
  // Opens the item's evidence on the day card: in place when it is on screen, else on a
  // summoned card focused on the item. False when the app has no day card to do it.
  virtual bool openEvidenceOnDayCard(const std::string& space, const std::string& description) = 0;
  virtual void setPendingEvidenceJump(const std::string& space, const std::string& description) = 0;
  virtual void setLastCardAction(const std::string& key) = 0;
  virtual void presentExecutorDryRun(const BriefItem& item, const RunbookPlan& plan) = 0;
  // The journal quote that evidences a commitment; none when the journal has none.
  virtual std::optional<JournalCitation> citationFor(
      const std::string& space, const std::string& description, const std::string& sourceFile,
      const std::optional<std::string>& observedAt) = 0;

  // Space id → the latest prepared follow-up body; the day card reads it too.
  virtual std::map<std::string, std::string>& draftCache() = 0;
};

}  // namespace lumo

namespace lumo {

// "<prefix><space>-<first 6 of a fresh UUID>": one id carries an action from began to its
// end.
inline std::string draftingActivityId(DraftingHost& host, const std::string& prefix,
                                      const std::string& space) {
  return prefix + space + "-" + host.newUuid().substr(0, 6);
}

}  // namespace lumo
