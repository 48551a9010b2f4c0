#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/guards/SuppressGrounding.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/ActionScript.hpp"
#include "kit/hands/InsertUndo.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

class DraftingHost;

// Types an approved reply into the field that was in front when the operator acted,
// through the gated inserter hand (or the typist directly with the wiring off), records
// it, and offers to take it back; a reply that cannot be placed goes to the clipboard.
// Nothing is ever lost. Main thread only; the typing and the undo themselves run on the
// host's typist worker.
class ReplyInsertion {
 public:
  static constexpr int clipboardClearSeconds = 120;

  ReplyInsertion(DraftingHost& host, Workspace workspace)
      : host_(host), workspace_(std::move(workspace)), alive_(std::make_shared<bool>(true)) {}

  void insertReply(const std::string& text, const std::string& space, const std::string& company,
                   const std::optional<InsertTarget>& clickTarget,
                   const std::vector<SuppressGrounding::Flag>& flags,
                   const std::optional<std::string>& activityID, bool groundingOff,
                   bool templated = false);
  void presentInsertUndoCard(const std::string& message, const std::optional<std::string>& prior,
                             const std::string& inserted, const InsertTarget& target,
                             const std::string& space, const std::string& company, double seconds);
  // Takes the reply back out; when the desktop is asking the operator for keys, it runs
  // again from the top once they answer (on a no: "Couldn't remove it").
  void undoInsertedReply(const std::optional<std::string>& prior, const std::string& inserted,
                         const InsertTarget& target, const std::string& space,
                         const std::string& company);

  enum class Placement {
    landed,    // typed and read back
    notTyped,  // nothing typed, or not confirmed: the caller copies the text
    waiting,   // the desktop asks the operator for keys: nothing typed yet
  };
  // What one typing step did, as its caller reads it on the main thread.
  struct Typed {
    Placement placement = Placement::notTyped;
    std::optional<std::string> prior;  // the field, read on the typist right before
    // Where keys or a write that went out left the reply (see AccessibilityInserter).
    std::optional<AccessibilityInserter::Landing> landing;
    std::optional<HandOutcome> hand;        // through the gate
    std::optional<InsertOutcome> inserted;  // the typist directly, when it answered
    std::optional<std::string> error;       // the typist directly, when it threw
    bool insertError = false;               // ...an InsertError
    bool leftOnClipboard = false;           // ...leaving the text on the clipboard
  };
  // The typing step alone: the field read, then through the gated inserter hand (the click
  // is the operator's confirmation), or the typist directly with the wiring off, on the
  // host's typist worker; `done` gets what happened on the main thread. Other flows (a
  // call's follow-up, "Draft into this field") type through it with their own texts. On
  // `waiting` the caller runs its flow again from the top through afterKeysAnswer.
  static void type(DraftingHost& host, const std::string& text, const std::string& space,
                   const InsertTarget& target, std::function<void(Typed)> done);
  // Runs `again` once the desktop's keys prompt is answered, while this object lives.
  void afterKeysAnswer(std::function<void()> again);
  // "Couldn't place your reply to <company> in <app> — copied to clipboard instead…": what
  // the operator reads when a reply went to the clipboard because it could not be typed.
  static std::string copiedInsteadNotice(const std::string& company, const InsertTarget& target);
  // What the operator reads when keys or a write went out and the field does not hold the
  // reply: cut at its limit, possibly typed elsewhere, turned secure, or changed otherwise.
  static std::string landingNotice(const std::string& company, const InsertTarget& target,
                                   const AccessibilityInserter::Landing& landing,
                                   const std::string& reply, bool undoOffered);
  // What the operator reads when a reply holds a NUL or invalid UTF-8: nothing is typed.
  static std::string untypableNotice(const std::string& company);

 private:
  void undo(const std::string& activityID, const std::optional<std::string>& prior,
            const std::string& inserted, const InsertTarget& target, const std::string& space,
            const std::string& company);
  // The undo's result, back on the main thread: the notices.
  void undone(const std::string& id, const std::optional<std::string>& prior,
              const std::string& inserted, const InsertTarget& target, const std::string& space,
              const std::string& company, const InsertUndo::Decision& decision,
              const std::optional<AccessibilityInserter::RestoreOutcome>& outcome);

  DraftingHost& host_;
  Workspace workspace_;
  std::shared_ptr<bool> alive_;  // cards' actions hold it weakly
};

}  // namespace lumo
