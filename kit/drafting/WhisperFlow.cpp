#include "kit/drafting/WhisperFlow.hpp"

#include "kit/drafting/BriefActions.hpp"
#include "kit/drafting/CalendarHold.hpp"
#include "kit/drafting/DraftPrep.hpp"
#include "kit/drafting/Drafter.hpp"
#include "kit/drafting/DraftingHost.hpp"
#include "kit/drafting/ScaffoldStaging.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"

namespace lumo {

void WhisperFlow::presentWhisper(const SwapPayload& swap, double confidence, bool summoned) {
  const std::string today = host_.today();
  const auto whisper = WhisperComposer::derive(swap, today);
  if (whisper.isEmpty) return;
  const Drafter drafter(workspace_, MemoryStoreFactory::makeForReading(workspace_));
  const auto target = drafter.selectTarget(swap.spaceID, today);
  const auto people = parts_.actions.people(swap.spaceID);
  std::optional<std::string> footnote;
  if (target && target->isOverdue) footnote = "\u21b3 You owe a reply here \u2014 Lumo can help";
  const auto cta = WhisperComposer::cta(whisper, target.has_value(), people);
  std::optional<StoredCommitment> top;
  if (!whisper.owedHere.empty()) top = whisper.owedHere.front();
  std::weak_ptr<bool> alive = alive_;
  auto onCTA = [this, alive, action = cta.action, top] {
    if (!alive.expired()) fireWhisperAction(action, top);
  };
  recall_.remember(swap, whisper, confidence);
  if (cta.action.kind == WhisperAction::Case::draft && !host_.blinded())
    parts_.prep.prewarmDrafts({cta.action.space});
  host_.showWhisperCard(swap, confidence, footnote, cta.title, summoned, std::move(onCTA));
}

void WhisperFlow::fallback() { host_.presentDay(90, std::nullopt, true); }

void WhisperFlow::fireWhisperAction(const WhisperAction& action,
                                    const std::optional<StoredCommitment>& commitment) {
  if (host_.blinded()) return;
  host_.hideIsland();
  const std::string& space = action.space;
  switch (action.kind) {
    case WhisperAction::Case::draft: {
      std::optional<StoredCommitment> chosen = commitment;
      if (!chosen) {
        const Drafter drafter(workspace_, MemoryStoreFactory::makeForReading(workspace_));
        if (auto target = drafter.selectTarget(space, host_.today())) chosen = target->commitment;
      }
      if (!chosen) return fallback();
      const auto signals = ObligationSignals::from(*chosen, parts_.actions.people(space),
                                                   workspace_.spaceDisplay(space), std::nullopt);
      const auto item = briefItemForWhisper(space, *chosen);
      if (ObligationRouter::hasRecipientSignal(signals))
        parts_.actions.actOnBrief(item);
      else
        parts_.actions.openObligationContext(item);
      return;
    }
    case WhisperAction::Case::openContext:
      if (!commitment) return fallback();
      return parts_.actions.openObligationContext(briefItemForWhisper(space, *commitment));
    case WhisperAction::Case::startWithScaffold:
      if (!commitment) return fallback();
      return parts_.scaffold.startArtifactScaffold(briefItemForWhisper(space, *commitment));
    case WhisperAction::Case::blockTime:
      if (!commitment) return fallback();
      return parts_.hold.blockTime(briefItemForWhisper(space, *commitment));
    case WhisperAction::Case::showEvidence:
      return fallback();
  }
}

BriefItem WhisperFlow::briefItemForWhisper(const std::string& space,
                                           const StoredCommitment& commitment) {
  const auto citation = host_.citationFor(space, commitment.description, commitment.sourceFile,
                                          commitment.observedAt);
  const std::string display = workspace_.spaceDisplay(space);
  const auto routed = ObligationRouter::route(
      ObligationSignals::from(commitment, parts_.actions.people(space), display, citation), space,
      true);
  BriefItem item;
  item.space = space;
  item.description = commitment.description;
  item.company = display;
  item.body.text = commitment.description;
  item.reason = "whisper CTA";
  item.citation = citation;
  item.lastContext = commitment.lastContext;
  item.evidenceAt = commitment.observedAt;
  item.actLabel = routed.title;
  item.direction = "i_owe";
  return item;
}

void WhisperFlow::reopenLastWhisper() {
  if (!recall_.swap) return;
  presentWhisper(*recall_.swap, recall_.confidence, true);
}

std::optional<std::string> WhisperFlow::menuTitle() {
  if (host_.blinded()) return std::nullopt;
  return recall_.menuTitle();
}

}  // namespace lumo
