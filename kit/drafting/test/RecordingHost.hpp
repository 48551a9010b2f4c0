#pragma once
// The app as the drafting flows see it, in memory: every island, clipboard, opener and
// day-card call is recorded; the hands are the real gate and registry over a scripted
// text field; compose work runs on a deferred runner the test releases.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/Defaults.hpp"
#include "kit/base/TaskRunner.hpp"
#include "kit/drafting/DrafterHand.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/hands/GatedHands.hpp"
#include "kit/hands/InserterHand.hpp"
#include "kit/hands/test/ScriptedField.hpp"

namespace lumo::test {

class RecordingHost final : public DraftingHost {
 public:
  struct Notice {
    std::string text;
    double seconds = 0;
  };
  struct ReviewCard {
    std::string body, company;
    std::vector<SuppressGrounding::Flag> flags;
    double seconds = 0;
    std::function<void(const std::string&)> onType;
    std::function<void()> onCancel;
  };
  struct UndoCard {
    std::string message;
    double seconds = 0;
    std::function<void()> onUndo;
  };
  struct WhisperCard {
    std::string space;
    double confidence = 0;
    std::optional<std::string> footnote;
    std::string ctaTitle;
    bool summoned = false;
    std::function<void()> onCTA;
  };
  struct DayRequest {
    double seconds = 0;
    std::optional<std::pair<std::string, std::string>> focus;
    bool summoned = false;
  };

  explicit RecordingHost(const Workspace& workspace)
      : clock(TimePoint{} + std::chrono::seconds(1751707800)),  // 2025-07-05T09:30:00Z
        hands(workspace, defaults, clock),
        field(std::make_shared<ScriptedField>()) {
    hands.registry().registerHand(std::make_shared<DrafterHand>());
    hands.registry().registerHand(std::make_shared<InserterHand>(field, field, policy));
    target = InsertTarget{"org.gnome.TextEditor", "Text Editor", "Reply to Ana", "AXTextArea", 42};
  }

  // Knobs.
  ManualClock clock;
  InMemoryDefaults defaults;
  DeferredTaskRunner runner;
  GatedHands hands;
  std::shared_ptr<ScriptedField> field;
  InsertPolicy policy = InsertPolicy::defaultPolicy();
  bool isBlinded = false;
  bool suppress = true;
  ModelProviderPtr provider;
  std::optional<InsertTarget> target;
  SwitchDecision prior = SwitchDecision::coldStart();
  bool islandBusy = false;  // a decision card is up: review and undo cards are refused
  bool dayCardHosted = false;
  bool axWriter = true;
  // Answers an undo before the field is touched (none: the field's own answer).
  std::function<std::optional<AccessibilityInserter::RestoreOutcome>()> onRestore;
  std::function<bool(const std::string&)> opener = [](const std::string&) { return true; };
  std::function<bool(const std::optional<std::string>&, const std::optional<std::string>&)>
      activator = [](const auto&, const auto&) { return false; };
  std::string today_ = "2025-07-05";
  int uuids = 0;

  // Records.
  std::vector<Notice> notices;
  std::vector<ReviewCard> reviews;
  std::vector<UndoCard> undoCards;
  std::vector<WhisperCard> whispers;
  std::vector<std::string> clipboard;
  std::vector<std::string> opened;
  std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> activated;
  std::vector<DayRequest> days;
  std::vector<std::pair<std::string, std::string>> evidenceInPlace, pendingJumps;
  std::vector<std::string> lastCardActions, dryRuns;
  std::vector<ActionScript> scripts;
  std::vector<std::function<void()>> keyWaiters;
  bool keysAsked = false;
  bool keysAllowed = true;
  int hides = 0;
  int eyeRefreshes = 0;
  bool eyeError_ = false;
  int draftInFlight = 0;
  std::map<std::string, std::string> cache;
  HandActivityCenter feed;

  std::vector<std::string> noticeTexts() const {
    std::vector<std::string> out;
    for (const auto& n : notices) out.push_back(n.text);
    return out;
  }
  std::optional<HandActivity> activity(const std::string& prefix) const {
    std::optional<HandActivity> last;
    for (const auto& a : feed.history())
      if (a.id.rfind(prefix, 0) == 0) last = a;
    return last;
  }

  TaskRunner& tasks() override { return runner; }
  TimePoint now() override { return clock.now(); }
  std::string newUuid() override {
    char buf[40];
    const int n = ++uuids;
    std::snprintf(buf, sizeof buf, "%08X-0000-4000-8000-%012d", n, n);
    return buf;
  }
  std::string today() override { return today_; }
  bool blinded() override { return isBlinded; }
  bool liveSuppressEnabled() override { return suppress; }
  bool gateWiringEnabled() override { return hands.gateWiringEnabled(); }
  ModelProviderPtr draftProvider() override { return provider; }
  const InsertPolicy& insertPolicy() override { return policy; }
  SwitchDecision priorDecision() override { return prior; }

  void showNotice(const std::string& text, double seconds) override {
    if (!islandBusy) notices.push_back({text, seconds});
  }
  void hideIsland() override { ++hides; }
  bool showReviewCard(const std::string& body, const std::string& company,
                      const std::vector<SuppressGrounding::Flag>& flags, double seconds,
                      std::function<void(const std::string&)> onType,
                      std::function<void()> onCancel) override {
    if (islandBusy) return false;
    reviews.push_back({body, company, flags, seconds, std::move(onType), std::move(onCancel)});
    return true;
  }
  bool showUndoCard(const std::string& message, double seconds,
                    std::function<void()> onUndo) override {
    if (islandBusy) return false;
    undoCards.push_back({message, seconds, std::move(onUndo)});
    return true;
  }
  void showWhisperCard(const SwapPayload& swap, double confidence,
                       const std::optional<std::string>& footnote, const std::string& ctaTitle,
                       bool summoned, std::function<void()> onCTA) override {
    whispers.push_back({swap.spaceID, confidence, footnote, ctaTitle, summoned, std::move(onCTA)});
  }
  HandActivityCenter& activities() override { return feed; }
  void refreshEye() override { ++eyeRefreshes; }
  void setEyeError(bool on) override { eyeError_ = on; }
  bool eyeError() override { return eyeError_; }
  void setDraftInFlight(int count) override { draftInFlight = count; }

  HandOutcome performHand(const ActionScript& script, bool actionClicked) override {
    scripts.push_back(script);
    return hands.performHand(script, actionClicked);
  }
  void logGateBypassed(const ActionLane& lane, const std::optional<std::string>& space) override {
    hands.logGateBypassed(lane, space);
  }
  InsertOutcome insert(const std::string& text, const InsertTarget& t) override {
    return field->insert(text, t);
  }
  std::optional<InsertTarget> currentInsertTarget() override { return target; }
  std::optional<std::string> focusedFieldText() override { return field->text; }
  // What the typist says its last insert left in the field, when a test scripts it.
  std::optional<AccessibilityInserter::Landing> landed;
  std::optional<AccessibilityInserter::Landing> takeLanding(const InsertTarget&) override {
    return std::exchange(landed, std::nullopt);
  }
  std::optional<AccessibilityInserter::RestoreOutcome> restoreField(const std::string& prior,
                                                                    const std::string& expecting,
                                                                    const InsertTarget&) override {
    if (!axWriter) return std::nullopt;
    if (onRestore)
      if (auto scripted = onRestore()) return scripted;
    if (field->text.value_or("") != expecting)
      return AccessibilityInserter::RestoreOutcome::refused("field changed");
    field->text = prior;
    return AccessibilityInserter::RestoreOutcome::restored();
  }
  void whenKeysAnswered(std::function<void()> then) override {
    keyWaiters.push_back(std::move(then));
  }
  // The desktop's keys prompt comes up: the typist's inserts and undos wait on it, the
  // field untouched, until answerKeys; after a no they find no key path (an insert leaves
  // the text to paste).
  void promptForKeys() {
    keysAsked = true;
    field->onInsert = [this](const std::string& body, ScriptedField& f) -> InsertOutcome {
      if (keysAsked) return InsertOutcome::blocked(AccessibilityInserter::keysPending);
      if (!keysAllowed) throw InsertError::fallbackFailed(AccessibilityInserter::noKeyPath);
      f.text = f.text.value_or("") + body;
      return InsertOutcome::inserted(static_cast<std::int64_t>(body.size()));
    };
    onRestore = [this]() -> std::optional<AccessibilityInserter::RestoreOutcome> {
      if (keysAsked)
        return AccessibilityInserter::RestoreOutcome::refused(AccessibilityInserter::keysPending);
      if (!keysAllowed)
        return AccessibilityInserter::RestoreOutcome::refused(AccessibilityInserter::noKeyPath);
      return std::nullopt;
    };
  }
  // The operator answers: every flow that waited hears it, once.
  void answerKeys(bool allowed) {
    keysAsked = false;
    keysAllowed = allowed;
    auto waiters = std::move(keyWaiters);
    keyWaiters.clear();
    for (auto& then : waiters) then();
  }
  void copyToClipboard(const std::string& text, int) override { clipboard.push_back(text); }
  bool openFile(const std::string& path) override {
    opened.push_back(path);
    return opener(path);
  }
  bool activateApp(const std::optional<std::string>& bundleID,
                   const std::optional<std::string>& appName) override {
    activated.emplace_back(bundleID, appName);
    return activator(bundleID, appName);
  }
  void presentDay(double seconds, const std::optional<std::pair<std::string, std::string>>& focus,
                  bool summoned) override {
    days.push_back({seconds, focus, summoned});
  }
  bool openEvidenceOnDayCard(const std::string& space, const std::string& description) override {
    if (!dayCardHosted) return false;
    evidenceInPlace.emplace_back(space, description);
    return true;
  }
  void setPendingEvidenceJump(const std::string& space, const std::string& description) override {
    pendingJumps.emplace_back(space, description);
  }
  void setLastCardAction(const std::string& key) override { lastCardActions.push_back(key); }
  void presentExecutorDryRun(const BriefItem& item, const RunbookPlan&) override {
    dryRuns.push_back(item.description);
  }
  std::optional<JournalCitation> citationFor(const std::string&, const std::string&,
                                             const std::string&,
                                             const std::optional<std::string>&) override {
    return std::nullopt;
  }
  std::map<std::string, std::string>& draftCache() override { return cache; }
};

}  // namespace lumo::test
