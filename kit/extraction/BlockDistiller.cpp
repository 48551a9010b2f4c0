#include "kit/extraction/BlockDistiller.hpp"

#include <set>
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/extraction/ContentDistiller.hpp"
#include "kit/extraction/DistillRunner.hpp"
#include "kit/extraction/EntityResolver.hpp"
#include "kit/extraction/Extractor.hpp"
#include "kit/extraction/ProposalPolicy.hpp"
#include "kit/extraction/SealedSpaces.hpp"
#include "kit/extraction/Staging.hpp"
#include "kit/guards/InjectionNeutralizer.hpp"
#include "kit/memory/CommitmentDedup.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/RejectionLedger.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

constexpr std::int64_t kMaxTokens = 1024;
// Longest file name most file systems take; a longer id cannot become a folder.
constexpr std::size_t kMaxIdBytes = 255;

// The space a resolved name files into: the existing space that shows that display
// name, else a new id made from the name. Empty when the name gives no usable id.
std::string spaceIdFor(const std::string& name, const std::vector<SpaceListing>& spaces,
                       const std::vector<std::string>& displays) {
  for (std::size_t i = 0; i < spaces.size(); ++i) {
    if (displays[i] == name) return spaces[i].id;
  }
  std::string id = Workspace::slug(name);
  if (!Workspace::isValidSpaceId(id) || id.size() > kMaxIdBytes) return {};
  return id;
}

std::vector<StoredCommitment> knownCommitments(const std::string& id, MemoryStore& store,
                                               const PendingStore& pending,
                                               const Workspace& workspace) {
  std::vector<StoredCommitment> known;
  try {
    known = store.commitments(id);
  } catch (const std::exception&) {
  }
  for (auto& staged : pending.list(id)) known.push_back(std::move(staged));
  // A rejected description counts in both directions.
  for (const auto& description : RejectionLedger(workspace).rejectedDescriptions(id)) {
    for (const char* direction : {"i_owe", "they_owe"}) {
      StoredCommitment marker;
      marker.description = description;
      marker.direction = direction;
      marker.sourceFile = "rejected";
      known.push_back(std::move(marker));
    }
  }
  return known;
}

std::vector<std::string> participantsOf(const InteractionExtraction& extraction) {
  std::vector<std::string> names;
  std::set<std::string> seen;  // a reply may list any number of people
  for (const auto& e : extraction.entities) {
    if (e.kind != EntityKind::person || e.name.empty()) continue;
    if (!seen.insert(text::foldCase(e.name)).second) continue;
    names.push_back(e.name);
  }
  return names;
}

}  // namespace

std::string BlockDistiller::neutralized(const std::string& text) {
  return InjectionNeutralizer::neutralize(text).text;
}

std::optional<std::string> BlockDistiller::guardedBlock(const std::string& text,
                                                        const Neutralizer& neutralizer) {
  try {
    return neutralizer(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<BlockDistiller::Outcome> BlockDistiller::process(
    const std::string& text, const std::string& day, const Workspace& workspace,
    const ModelProviderPtr& provider, std::shared_ptr<MemoryStore> store,
    const std::optional<LastContext>& context, const std::string& now,
    const std::optional<std::string>& seenIn) {
  // The day goes into the request and into every proposal's "journal:<day>" source.
  if (!isDayKey(day)) {
    log("distill", "a block with a malformed day was not sent");
    return std::nullopt;
  }
  const auto guarded = guardedBlock(text);
  if (!guarded) return std::nullopt;
  // The extraction carries no space, so the anchored space's policy is only known once
  // the text has left; a block that names a sealed space is kept on the machine.
  if (const auto sealed = SealedSpaces::namedIn(*guarded, workspace)) {
    log("distill", "a block naming on-device-only space " + *sealed + " was not sent");
    return std::nullopt;
  }

  const auto extraction = Extractor(provider).extract(*guarded, day, kMaxTokens, seenIn);
  if (!extraction || extraction->commitments.empty()) return std::nullopt;
  const auto found = ContentDistiller::anchorCompany(*extraction);
  if (!found) return std::nullopt;
  // The anchor becomes a new space's "# " heading: a line break in the model's name would
  // add header lines of its own ("cloud_policy: cloud_ok") ahead of the real ones.
  const std::string anchor = text::singleLine(*found);
  // A name without a letter or digit names no space, not even one whose hand-edited
  // header shows the same blank or punctuation.
  if (Workspace::slug(anchor).empty()) return std::nullopt;

  const auto spaces = workspace.listSpaces();
  std::vector<std::string> displays;
  displays.reserve(spaces.size());
  for (const auto& s : spaces) displays.push_back(workspace.spaceDisplay(s.id));
  const std::string name = EntityResolver::resolve(anchor, displays);
  const std::string id = spaceIdFor(name, spaces, displays);
  const auto& noise = DistillRunner::selfNoise();
  if (id.empty() || noise.count(id) > 0 || noise.count(Workspace::slug(name)) > 0)
    return std::nullopt;
  // The check before sending reads names as loosely as the resolver; a reply that still
  // anchors in a sealed space (a name the model spelled its own way) files nothing there.
  if (workspace.cloudPolicy(id) == CloudPolicy::onDeviceOnly ||
      SealedSpaces::namedIn(name, workspace)) {
    log("distill", "a reply anchored in an on-device-only space was not filed");
    return std::nullopt;
  }

  try {
    workspace.ensureSpace(id, name, "project", CloudPolicy::redacted);
    SignalsStore(workspace).seedIfAbsent(id, name);
  } catch (const std::exception&) {
    // The proposals can still be staged; the space's signals are only for resolution.
  }

  if (!store) store = MemoryStoreFactory::make(workspace);
  const PendingStore pending(workspace, store);
  CommitmentDedup::Index known(knownCommitments(id, *store, pending, workspace));

  const bool keepContext = context && context->isActionable();
  std::vector<StoredCommitment> kept;
  for (const auto& c : extraction->commitments) {
    StoredCommitment proposal =
        StoredCommitment::from(c, "journal:" + day, FactSource::perception, now);
    if (keepContext) proposal.lastContext = *context;
    if (!ProposalPolicy::worthProposing(proposal) || !known.classify(proposal).isNew()) continue;
    known.add(proposal);
    kept.push_back(std::move(proposal));
  }
  kept = stageProposals(pending, id, std::move(kept));

  Outcome outcome;
  outcome.company = name;
  outcome.spaceID = id;
  outcome.staged = std::move(kept);
  outcome.summary = extraction->summary;
  outcome.decisions = extraction->decisions;
  outcome.participants = participantsOf(*extraction);
  outcome.keyNumbers = extraction->keyNumbers;
  outcome.topic = extraction->topic;
  return outcome;
}

}  // namespace lumo
