#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/guards/SuppressGrounding.hpp"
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
  void undoInsertedReply(const std::optional<std::string>& prior, const std::string& inserted,
                         const InsertTarget& target, const std::string& space,
                         const std::string& company);
  // The typing step alone: through the gated inserter hand (the click is the operator's
  // confirmation), or the typist directly with the wiring off. True only when the text
  // landed; other flows (a call's follow-up) type through it with their own texts.
  bool place(const std::string& text, const std::string& space, const InsertTarget& target);
  // "Couldn't place your reply to <company> in <app> — copied to clipboard instead…": what
  // the operator reads when a reply went to the clipboard because it could not be typed.
  static std::string copiedInsteadNotice(const std::string& company, const InsertTarget& target);
  // What the operator reads when a reply holds a NUL or invalid UTF-8: nothing is typed.
  static std::string untypableNotice(const std::string& company);

 private:
  DraftingHost& host_;
  Workspace workspace_;
  std::shared_ptr<bool> alive_;  // cards' actions hold it weakly
};

}  // namespace lumo
