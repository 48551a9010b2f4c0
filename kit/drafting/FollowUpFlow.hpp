#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/guards/SuppressGrounding.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/obligations/BriefItem.hpp"

namespace lumo {

class DraftingHost;
class ReplyInsertion;

// The follow-up a brief item's act verb asks for: the prepared draft, or one composed now
// off the main thread; its ungrounded specifics make it wait on the review card, else it
// is typed at once into the field that was in front at the click. Main thread only.
class FollowUpFlow {
 public:
  static constexpr double reviewSeconds = 90;

  FollowUpFlow(DraftingHost& host, Workspace workspace, ReplyInsertion& insertion)
      : host_(host),
        workspace_(std::move(workspace)),
        insertion_(insertion),
        alive_(std::make_shared<bool>(true)) {}

  // Returns at once; does nothing while the assistant is blinded.
  void draftFollowUp(const BriefItem& item);
  // The day card's chase of something a contact owes: composed now (never prepared),
  // then reviewed or typed like a follow-up. Does nothing while blinded.
  void chaseWaiting(const BriefItem& item);
  void presentDraftReview(const std::string& body, const std::string& space,
                          const std::string& company,
                          const std::optional<InsertTarget>& clickTarget,
                          const std::vector<SuppressGrounding::Flag>& flags,
                          const std::optional<std::string>& activityID, bool templated = false);

  // The specifics of `draft` the space's own material does not back (none with live
  // suppression off).
  std::vector<SuppressGrounding::Flag> groundingFlags(const std::string& draft,
                                                      const std::string& space);
  int inFlight() const { return inFlight_; }

 private:
  // `templated`: the body is the fixed local text made when no model answered.
  void typeOrReview(const std::string& body, const BriefItem& item,
                    const std::optional<InsertTarget>& clickTarget, const std::string& activityID,
                    bool templated);
  void setInFlight(int count);

  DraftingHost& host_;
  Workspace workspace_;
  ReplyInsertion& insertion_;
  int inFlight_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace lumo
