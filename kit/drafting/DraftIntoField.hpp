#pragma once
#include <memory>
#include <string>

#include "kit/drafting/DraftProposal.hpp"
#include "kit/drafting/ReplyInsertion.hpp"
#include "kit/hands/Inserter.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

class DraftingHost;

// "Draft into this field": the follow-up of the space the front window belongs to, typed
// straight into its focused field through the gated hands, confirmed in a notice and
// logged in the insert log. No review, no undo, never the clipboard. Main thread only.
class DraftIntoField {
 public:
  static constexpr double acceptFloor = 0.75;

  DraftIntoField(DraftingHost& host, Workspace workspace)
      : host_(host), workspace_(std::move(workspace)), alive_(std::make_shared<bool>(true)) {}

  // Returns at once; every result is a notice. While the desktop asks the operator for
  // keys the typing waits, and runs again from the top (every check) on the answer.
  void run();

 private:
  // Types the follow-up into `target` and says how it went.
  void type(const DraftProposal& proposal, const std::string& space, const std::string& display,
            const std::string& label, const InsertTarget& target, const std::string& suffix);
  // The typing step's result, on the main thread: the notice of what happened.
  void afterTyping(const DraftProposal& proposal, const std::string& space,
                   const std::string& display, const std::string& label, const InsertTarget& target,
                   const std::string& suffix, const ReplyInsertion::Typed& typed);

  DraftingHost& host_;
  Workspace workspace_;
  std::shared_ptr<bool> alive_;
};

}  // namespace lumo
