#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "kit/calls/CallArtifact.hpp"
#include "kit/drafting/ReplyInsertion.hpp"
#include "kit/hands/InsertPolicy.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

class DraftingHost;

// Sends a call's follow-up from its summary card: typed into the focused field of another
// application through drafting's typing step (the gated inserter hand, then the undo
// card), or copied to the clipboard for 120 s. The operator reviews and presses send;
// nothing leaves the machine. Main thread.
class CallFollowUpSend {
 public:
  static constexpr int clipboardClearSeconds = 120;
  static constexpr double noticeSeconds = 9;

  // Our own windows are never typed into.
  struct OwnApplication {
    std::string bundleID;  // the desktop-entry id
    std::int32_t pid = 0;
  };

  // No target, one of our own windows, a field the policy refuses (secure, denied or
  // sealed application, sensitive title), or a focused element that is not editable text:
  // false. `focusedFieldIsEditable` is asked last, only when everything else allows.
  static bool callFollowUpCanInsert(const std::optional<InsertTarget>& target,
                                    const OwnApplication& own, const InsertPolicy& policy,
                                    const std::function<bool()>& focusedFieldIsEditable);

  CallFollowUpSend(DraftingHost& host, ReplyInsertion& insertion, Workspace workspace,
                   OwnApplication own, std::function<bool()> focusedFieldIsEditable)
      : host_(host),
        insertion_(insertion),
        workspace_(std::move(workspace)),
        own_(std::move(own)),
        focusedFieldIsEditable_(std::move(focusedFieldIsEditable)),
        alive_(std::make_shared<bool>(true)) {}

  // The front field as it is now, decided afresh.
  bool canInsertNow(const std::optional<InsertTarget>& target);
  // Stores the text as the draft of the call that started at `startedAt` (none: nothing
  // is stored), then types it when the front field takes it, else copies it.
  void sendCallFollowUp(const std::string& text, const CallArtifact& artifact,
                        const std::optional<std::string>& startedAt);
  // Types with an undo card; anything short of a verified write copies instead. While the
  // desktop asks the operator for keys it waits, and types again from the top on the answer.
  void typeCallFollowUp(const std::string& text, const InsertTarget& target,
                        const std::string& space, const std::string& company);

 private:
  void copy(const std::string& text, const CallArtifact& artifact);
  // The typing step's result, on the main thread: the undo card, or the text copied.
  void afterTyping(const std::string& id, const std::string& text, const InsertTarget& target,
                   const std::string& space, const std::string& company,
                   const ReplyInsertion::Typed& typed);
  void type(const std::string& activityID, const std::string& text, const InsertTarget& target,
            const std::string& space, const std::string& company);

  DraftingHost& host_;
  ReplyInsertion& insertion_;
  Workspace workspace_;
  OwnApplication own_;
  std::function<bool()> focusedFieldIsEditable_;
  std::shared_ptr<bool> alive_;  // a wait on the keys prompt holds it weakly
};

}  // namespace lumo
