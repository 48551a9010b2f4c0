#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/guards/SuppressGrounding.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

class DraftingHost;

// Types an approved reply into the field that was in front when the operator acted,
// through the gated inserter hand (or the typist directly with the wiring off), records
// it, and offers to take it back; a reply that cannot be placed goes to the clipboard.
// Nothing is ever lost. Main thread only.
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
  // The typing step alone: through the gated inserter hand (the click is the operator's
  // confirmation), or the typist directly with the wiring off. Other flows (a call's
  // follow-up) type through it with their own texts. On `waiting` the caller runs its
  // flow again from the top through afterKeysAnswer.
  Placement place(const std::string& text, const std::string& space, const InsertTarget& target);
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

  DraftingHost& host_;
  Workspace workspace_;
  std::shared_ptr<bool> alive_;  // cards' actions hold it weakly
};

}  // namespace lumo
