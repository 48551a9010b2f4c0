#include "kit/ui-models/DayPlanKeeper.hpp"

#include <filesystem>
#include <utility>

#include "kit/extraction/ProposalReview.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/ui-models/DayCardModel.hpp"
#include "kit/ui-models/DaySourceFiles.hpp"

namespace lumo {

namespace fs = std::filesystem;

namespace {

// The files a plan reads: the day's sources, and beside each space's header its staged
// proposals and its people.
std::string filesStamp(const Workspace& workspace) {
  auto files = DaySourceFiles::of(workspace);
  const std::size_t sources = files.size();
  for (std::size_t i = 0; i < sources; ++i) {
    if (files[i].filename() != "SPACE.md") continue;
    files.push_back(files[i].parent_path() / "pending.json");
    files.push_back(files[i].parent_path() / "signals.json");
  }
  return DaySourceFiles::stampOf(files);
}

DayCardPlan makePlan(const DayPlanRequest& r, std::optional<CardSection> recentCalls) {
  const auto sources = DaySources::read(r.workspace, r.waiting, r.aging, r.now);
  // Every row's refile menu is asked when the row is made, on the main thread: the spaces
  // are listed here once, not read again for each row.
  auto rowActions = r.actions;
  if (rowActions.refileTargets) {
    std::vector<RefileTarget> spaces;
    for (const auto& [id, display] : sources.displays) spaces.push_back({id, display});
    rowActions.refileTargets = [spaces = std::move(spaces)](const BriefItem& item) {
      std::vector<RefileTarget> targets;
      for (const auto& space : spaces)
        if (space.id != item.space) targets.push_back(space);
      return targets;
    };
  }
  SignalsStore signalStore(r.workspace);
  const auto people = [&](const std::string& space) {
    const auto s = signalStore.load(space);
    return s ? s->people : std::vector<std::string>{};
  };
  const auto draftReady = [&r](const std::string& space) { return r.drafted.count(space) > 0; };
  std::vector<StagedProposal> proposals;
  for (auto& p : ProposalReview(r.workspace).pendingProposals())
    proposals.push_back({std::move(p.spaceID), std::move(p.display), std::move(p.commitment)});
  return DayCardComposer::plan(
      sources, proposals, r.now, rowActions, people, draftReady, r.appNames, r.evidence.get(),
      DayCardComposer::promiseSection(r.promises, rowActions), std::move(recentCalls), r.pages);
}

std::optional<CardSection> recentCallsOf(const DayPlanRequest& r) {
  if (!r.calls) return std::nullopt;
  return DayCardComposer::recentCallSection(r.calls->list(), r.now, "", r.actions);
}

// What a section shows, as comparable text.
std::string shownText(const std::optional<CardSection>& section) {
  if (!section) return "-";
  std::string text = section->label.value_or("") + "\x1d" + std::to_string(section->moreRows);
  for (const auto& item : section->items) {
    text += item.key() + "\x1f" + item.body.text + "\x1f" + item.dateText + "\x1f" + item.reason +
            "\x1f" + item.provenance.value_or("") + "\x1f" + item.evidenceAt.value_or("") + "\x1f" +
            item.actText() + "\x1f" + item.direction + "\x1f" +
            (item.citation ? item.citation->quote : "") + "\x1e";
  }
  return text;
}

std::string shownText(const DayCardPlan& plan) {
  std::string text = std::to_string(plan.workCount) + "|" + std::to_string(plan.proposalCount) +
                     (plan.empty ? "|empty" : "");
  for (const auto& section : plan.sections) text += "\x1c" + shownText(section);
  return text;
}

// The clock's part of a plan, as DayCardComposer::plan sets it.
void stampClock(DayCardPlan& plan, TimePoint now) {
  plan.endStateDate = DayCardComposer::endStateDateString(now);
  plan.title = DayCardComposer::greeting(localHour(now));
  if (!plan.empty) plan.title += DayCardTitle::tail(plan.workCount, plan.proposalCount);
}

// The core plan with the recent calls first, where DayCardComposer::plan puts them; a plan
// with nothing else to show stays empty, as there.
DayCardPlan withRecentCalls(DayCardPlan plan, const std::optional<CardSection>& recentCalls) {
  if (!plan.empty && recentCalls) plan.sections.insert(plan.sections.begin(), *recentCalls);
  return plan;
}

bool sameEvidence(const std::shared_ptr<const EvidenceIndex>& a,
                  const std::shared_ptr<const EvidenceIndex>& b) {
  if (!a || !b) return !a && !b;
  return a == b || *a == *b;
}

}  // namespace

DayCardPlan DayPlanKeeper::planFromRead(const DayPlanRequest& request) {
  return makePlan(request, recentCallsOf(request));
}

std::string DayPlanKeeper::inputsOf(const DayPlanRequest& r) {
  std::string text = std::to_string(r.waiting.nudgeAfterDays) + "|" +
                     std::to_string(r.aging.staleAfterDays) + "|" + std::to_string(r.pages.stale) +
                     "|" + std::to_string(r.pages.waiting);
  for (const auto& alias : r.waiting.operatorAliases) text += "\x1f" + alias;
  text += "\x1e";
  for (const auto& space : r.drafted) text += space + "\x1f";
  // Which verbs the rows carry: a plan made before a feature wired its verb lacks them.
  const auto& a = r.actions;
  for (const bool on : {bool(a.act), bool(a.chase), bool(a.promiseDone), bool(a.promiseDrop),
                        bool(a.moreStale), bool(a.moreWaiting), bool(a.refileTargets),
                        bool(a.keepProposal), bool(a.openCallOrigin), bool(a.reopenCall)})
    text += on ? "1" : "0";
  return text;
}

DayPlanKeeper::Made DayPlanKeeper::plan(const DayPlanRequest& request) {
  // Stamps are taken before the files are read: a write during the read shows next time.
  std::string files = filesStamp(request.workspace);
  std::string inputs = inputsOf(request);
  std::string today = localDayKey(request.now);
  auto recentCalls = recentCallsOf(request);
  std::string recentText = shownText(recentCalls);

  Made made;
  std::unique_lock lock(mutex_);
  const bool same = core_ && files == files_ && inputs == inputs_ && today == today_ &&
                    request.promises == promises_ && sameEvidence(request.evidence, evidence_);
  if (!same) {
    // Read without the lock: the main thread asks for the kept plan meanwhile.
    lock.unlock();
    DayCardPlan core = makePlan(request, std::nullopt);
    std::string shown = shownText(core);
    lock.lock();
    // A read that shows what the kept plan shows keeps its version: the card stays.
    if (!core_ || shown != coreText_) ++version_;
    core_ = std::move(core);
    coreText_ = std::move(shown);
    files_ = std::move(files);
    inputs_ = std::move(inputs);
    today_ = std::move(today);
    promises_ = request.promises;
    evidence_ = request.evidence;
    pages_ = request.pages;
    ++reads_;
    made.read = true;
  }
  if (recentText != recentCallsText_) {
    ++version_;
    recentCalls_ = std::move(recentCalls);
    recentCallsText_ = std::move(recentText);
  }
  made.plan = withRecentCalls(*core_, recentCalls_);
  stampClock(made.plan, request.now);
  made.version = version_;
  return made;
}

std::optional<DayPlanKeeper::Made> DayPlanKeeper::kept(TimePoint now) const {
  std::lock_guard lock(mutex_);
  if (!core_ || core_->empty || today_ != localDayKey(now) || !(pages_ == DayCardPages{}))
    return std::nullopt;
  Made made;
  made.plan = withRecentCalls(*core_, recentCalls_);
  stampClock(made.plan, now);
  made.version = version_;
  return made;
}

int DayPlanKeeper::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

void DayPlanKeeper::forget() {
  std::lock_guard lock(mutex_);
  core_.reset();
  ++version_;
}

}  // namespace lumo
