#pragma once
#include <memory>
#include <optional>
#include <string>

#include "kit/drafting/WhisperComposer.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/BriefItem.hpp"

namespace lumo {

class BriefActions;
class CalendarHold;
class DraftPrep;
class DraftingHost;
class ScaffoldStaging;

// The "where you left off" card of a confident space switch, its one button, and the
// menu's way back to the last one. Main thread only.
class WhisperFlow {
 public:
  static constexpr double showFloor = 0.6;
  static constexpr double organicSeconds = 6;

  struct Parts {
    BriefActions& actions;
    DraftPrep& prep;
    ScaffoldStaging& scaffold;
    CalendarHold& hold;
  };

  WhisperFlow(DraftingHost& host, Workspace workspace, Parts parts)
      : host_(host),
        workspace_(std::move(workspace)),
        parts_(parts),
        alive_(std::make_shared<bool>(true)) {}

  // Shows the card for a switch; an empty whisper shows nothing and keeps the recall.
  void presentWhisper(const SwapPayload& swap, double confidence, bool summoned);
  // Does nothing while the assistant is blinded.
  void fireWhisperAction(const WhisperAction& action,
                         const std::optional<StoredCommitment>& commitment);
  void reopenLastWhisper();
  // The menu row's title; none hides the row (nothing held, or blinded).
  std::optional<std::string> menuTitle();

  BriefItem briefItemForWhisper(const std::string& space, const StoredCommitment& commitment);
  const WhisperRecall& recall() const { return recall_; }

 private:
  void fallback();

  DraftingHost& host_;
  Workspace workspace_;
  Parts parts_;
  WhisperRecall recall_;
  std::shared_ptr<bool> alive_;
};

}  // namespace lumo
