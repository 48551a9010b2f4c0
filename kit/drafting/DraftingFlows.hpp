#pragma once
#include "kit/drafting/BriefActions.hpp"
#include "kit/drafting/CalendarHold.hpp"
#include "kit/drafting/DraftIntoField.hpp"
#include "kit/drafting/DraftPrep.hpp"
#include "kit/drafting/FollowUpFlow.hpp"
#include "kit/drafting/ReplyInsertion.hpp"
#include "kit/drafting/ScaffoldStaging.hpp"
#include "kit/drafting/WhisperFlow.hpp"

namespace lumo {

// Every drafting flow of the app over one host, wired to each other once.
struct DraftingFlows {
  DraftingFlows(DraftingHost& host, const Workspace& workspace)
      : host(host),
        insertion(host, workspace),
        followUp(host, workspace, insertion),
        prep(host, workspace),
        intoField(host, workspace),
        actions(host, workspace),
        scaffold(host, workspace, actions),
        hold(host, actions),
        whisper(host, workspace, {actions, prep, scaffold, hold}) {
    actions.setRoutes({&followUp, &scaffold, &hold});
  }
  DraftingFlows(const DraftingFlows&) = delete;
  DraftingFlows& operator=(const DraftingFlows&) = delete;

  DraftingHost& host;  // the flows' host, for features that type through `insertion`
  ReplyInsertion insertion;
  FollowUpFlow followUp;
  DraftPrep prep;
  DraftIntoField intoField;
  BriefActions actions;
  ScaffoldStaging scaffold;
  CalendarHold hold;
  WhisperFlow whisper;
};

}  // namespace lumo
