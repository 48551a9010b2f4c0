#pragma once
#include <memory>
#include <string>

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

  // Returns at once; every result is a notice.
  void run();

 private:
  DraftingHost& host_;
  Workspace workspace_;
  std::shared_ptr<bool> alive_;
};

}  // namespace lumo
