#include "kit/extraction/DistillRunner.hpp"

#include <memory>
#include "kit/extraction/BlockDistiller.hpp"
#include "kit/extraction/ContentDistiller.hpp"
#include "kit/guards/SealedSetConfig.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/PerceptionPolicy.hpp"

namespace lumo {

namespace {

// Runs the operator may not have distilled: blocked applications, no space, or a space
// whose text stays on the machine.
std::vector<Observation> distillable(std::vector<Observation> runs, const Workspace& workspace) {
  const auto policy = SealedSetConfig::load(workspace.agentDir())
                          .perceptionPolicy(PerceptionPolicy::defaultPolicy());
  std::map<std::string, bool> sealedSpace;  // one policy read per space
  std::vector<Observation> kept;
  for (auto& run : runs) {
    if (policy.blockedBundleIDs.count(run.app) > 0) continue;
    if (!run.space || !Workspace::isValidSpaceId(*run.space)) continue;
    auto [it, fresh] = sealedSpace.try_emplace(*run.space, false);
    if (fresh) it->second = workspace.cloudPolicy(*run.space) == CloudPolicy::onDeviceOnly;
    if (it->second) continue;
    kept.push_back(std::move(run));
  }
  return kept;
}

}  // namespace

DistillRunner::Result DistillRunner::run(const Workspace& workspace, const std::string& day,
                                         const ModelProviderPtr& provider, const Clock& clock) {
  Result result;
  if (!isDayKey(day)) return result;
  const auto runs = distillable(DayJournal(workspace).day(day), workspace);
  const auto blocks = ContentDistiller::distinctBlocksWithSource(runs, minChars, maxBlocks);
  result.blocks = static_cast<long long>(blocks.size());
  if (blocks.empty()) return result;

  // One store for the whole run, the one the workspace names; a database that does not
  // open stages nothing (the factory logs why).
  std::shared_ptr<MemoryStore> store;
  try {
    store = MemoryStoreFactory::make(workspace);
  } catch (const std::exception&) {
    return result;
  }
  const std::string now = formatIso(clock.now());
  for (const auto& block : blocks) {
    const auto& source = block.source;
    const auto context = LastContext::from(source.app, source.appName, source.title);
    const auto outcome = BlockDistiller::process(block.text, day, workspace, provider, store,
                                                 context, now, source.space);
    if (!outcome || outcome->staged.empty()) continue;
    const auto count = static_cast<long long>(outcome->staged.size());
    result.staged += count;
    result.byCompany[outcome->company] += count;
  }
  return result;
}

const std::set<std::string>& DistillRunner::selfNoise() {
  static const std::set<std::string> slugs = {"lumo", "claude", "harness"};
  return slugs;
}

}  // namespace lumo
