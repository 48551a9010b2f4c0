#pragma once
// Whether a workspace has been through the first-run ceremony: the empty marker file
// agent/onboarded.flag. Only its existence counts; deleting it brings the ceremony back.
namespace lumo {

class Workspace;

struct OnboardingState {
  static bool isDone(const Workspace& workspace);
  // Creates (or empties) the marker. Never fails: without an agent folder nothing is
  // written and the ceremony simply returns at the next start.
  static void markDone(const Workspace& workspace);
};

}  // namespace lumo
