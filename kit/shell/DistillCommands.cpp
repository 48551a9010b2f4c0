/*
 * Runs the menu's distillation commands against a host that supplies the blind switch, the toasts
 * and the model provider. The day's batch goes through runDistill. Remembering a selection takes
 * two steps: beginCapture makes the checks and fixes text, space and provider in a Capture, then
 * finishCapture opens the memory store and has the proposer stage facts from it. The blind switch
 * is read again between these stages, since it can change while the model works.
 */
#include "kit/shell/DistillCommands.hpp"

#include <memory>
#include "kit/base/Text.hpp"
#include "kit/extraction/DistillRunner.hpp"
#include "kit/extraction/FactProposer.hpp"
#include "kit/hands/InsertPolicy.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/perception/PerceptionPolicy.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {

namespace {

const char* const kAskAgain = "use “Remember this selection”.";

std::optional<std::string> acceptedSpace(const SwitchDecision& decision) {
  if (const auto* stay = decision.as<SwitchDecision::Stay>()) return stay->spaceID;
  // Staying in the current space needs no confidence, but a switch must reach the minimum: 0.75 is
  // accepted, 0.74 is not. Any other decision yields no space.
  if (const auto* to = decision.as<SwitchDecision::SwitchTo>()) {
    if (to->confidence >= DistillCommands::minCaptureConfidence) return to->spaceID;
  }
  return std::nullopt;
}

}  // namespace

std::string DistillCommands::readYourDayText(long long staged) {
  return "Lumo read your day — " + std::to_string(staged) + " new item" + (staged == 1 ? "" : "s") +
         " to keep or drop\nMenu → “Show my day”";
}

void DistillCommands::runDistill(DistillHost& host, const Workspace& workspace, bool announce,
                                 const Clock& clock) {
  if (host.blinded()) return;
  const auto provider = host.provider();
  // Both early returns come before distillStarted, so the counter is not raised for a run that
  // does not happen.
  if (!provider) return;
  host.distillStarted();
  const auto result = DistillRunner::run(workspace, localDayKey(clock.now()), provider, clock);
  if (announce && result.staged >= 1) host.showToast(readYourDayText(result.staged), 9);
  host.distillFinished();
}

void DistillCommands::distillNow(DistillHost& host, const Workspace& workspace,
                                 const Clock& clock) {
  host.showToast("Reading your day…", 2);
  runDistill(host, workspace, true, clock);
}

FrontWindow FrontWindow::of(const InsertTarget& target) {
  FrontWindow window;
  // Placeholders become absent values here: the bundle ID "unknown" and an empty name turn into
  // nullopt, and a missing pid into 0. fieldRefusal puts the first two back, so the two mappings
  // have to change together.
  window.pid = target.pid.value_or(0);
  if (target.appBundleID != "unknown") window.bundleID = target.appBundleID;
  if (!target.appName.empty()) window.name = target.appName;
  window.title = target.windowTitle;
  window.subrole = target.focusedSubrole;
  window.privacy = target.privacy;
  return window;
}

// A selection is read only where the typist would be allowed to write.
std::optional<std::string> DistillCommands::fieldRefusal(const FrontWindow& window) {
  InsertTarget target;
  target.appBundleID = window.bundleID.value_or("unknown");
  target.appName = window.name.value_or("");
  target.windowTitle = window.title;
  target.focusedSubrole = window.subrole;
  target.pid = window.pid;
  target.privacy = window.privacy;
  // A value means the field is blocked and says why; nullopt means it may be used.
  return InsertPolicy::defaultPolicy().decide(target).blockedReason();
}

std::optional<DistillCommands::Capture> DistillCommands::beginCapture(DistillHost& host,
                                                                      SelectionReader& reader,
                                                                      const Workspace& workspace,
                                                                      const SwitchDecision& prior) {
  // Asked from the menu, so always answered.
  if (host.blinded()) {
    host.showToast("Lumo is blinded — choose Resume watching in its menu, then try again.", 6);
    return std::nullopt;
  }
  const auto window = reader.frontWindow();
  if (!window) {
    host.showToast(std::string("Select the text you want me to remember, then ") + kAskAgain, 6);
    return std::nullopt;
  }
  // This has to come before selectedText(): text in a protected field is then never requested.
  if (const auto reason = fieldRefusal(*window)) {
    host.showToast("Won't learn from this field — it's protected (" + *reason + ").", 6);
    return std::nullopt;
  }
  const std::string bundleID = window->bundleID.value_or("unknown");
  const SignalFrame frame{bundleID, window->name.value_or(""), window->title};
  const auto decision =
      SpaceResolver::resolve(frame, SignalsStore(workspace).all(), prior,
                             PerceptionPolicy::defaultPolicy(), ResolverConfig::defaultConfig());
  const auto space = acceptedSpace(decision);
  // The ID's form is checked as well as the confidence, before it is used for the display name or
  // kept in the Capture.
  if (!space || !Workspace::isValidSpaceId(*space)) {
    host.showToast(std::string("Not sure which space this is — open it, then ") + kAskAgain, 6);
    return std::nullopt;
  }
  auto selection = reader.selectedText();
  // Counts characters, not bytes, so accented text is not favoured: 11 characters are refused, 12
  // pass.
  if (!selection || text::characterCount(*selection) < minSelectionChars) {
    host.showToast(std::string("Select the text you want me to remember, then ") + kAskAgain, 6);
    return std::nullopt;
  }
  const std::string display = workspace.spaceDisplay(*space);
  host.showToast("Reading " + display + "…", 2);
  auto provider = host.provider();
  // The "Reading" toast is already out at this point, so without a model the user sees it followed
  // by this refusal.
  if (!provider) {
    host.showToast("No model available to learn from this.", 6);
    return std::nullopt;
  }
  return Capture{std::move(*selection), *space, display, bundleID, std::move(provider)};
}

void DistillCommands::finishCapture(DistillHost& host, const Workspace& workspace,
                                    const Capture& capture, const Clock& clock) {
  // Time may have passed since beginCapture, so the switch is read again before the text goes to
  // the model.
  if (host.blinded()) return;
  std::shared_ptr<MemoryStore> store;
  try {
    store = MemoryStoreFactory::make(workspace);
  } catch (const std::exception&) {
    host.showToast("Lumo can\u2019t open its memory right now \u2014 nothing was learned.", 6);
    return;
  }
  const FactProposer proposer(workspace, std::move(store), capture.provider);
  // The space comes from the Capture and is not resolved again, so a change of window since then
  // has no effect. The "capture:" prefix with the bundle ID names the application the text came
  // from.
  const auto result = proposer.propose(capture.text, capture.space, "capture:" + capture.bundleID,
                                       formatIso(clock.now()));
  // Blinded while the model worked: the result is staged, but nothing is shown.
  if (host.blinded()) return;
  if (result.staged.empty()) {
    // Nothing staged has two causes: with dropped at 0 there were no candidates to report, with 1
    // or more there were some but none was kept.
    host.showToast(result.dropped == 0
                       ? "Nothing new to learn for " + capture.display + "."
                       : "Already knew that about " + capture.display + " — nothing new staged.",
                   6);
    return;
  }
  host.showToast("Staged " + std::to_string(result.staged.size()) + " candidate fact(s) for " +
                     capture.display + ".\n↳ " +
                     text::singleLine(result.staged.front().description) +
                     "\n↳ Keep or drop on your day card",
                 6);
}

void DistillCommands::captureSelection(DistillHost& host, SelectionReader& reader,
                                       const Workspace& workspace, const SwitchDecision& prior,
                                       const Clock& clock) {
  // A nullopt needs no message here, because beginCapture has already shown the reason.
  if (auto capture = beginCapture(host, reader, workspace, prior))
    finishCapture(host, workspace, *capture, clock);
}

}  // namespace lumo
