#include "kit/memory/Settlements.hpp"

#include <algorithm>
#include "kit/memory/SnoozeLedger.hpp"

namespace lumo {

struct Settlements::State {
  State(std::vector<CommitmentResolution> list, std::set<std::string> snoozed, std::string day)
      : verdicts(std::move(list)),
        latest(verdicts),
        snoozedToday(std::move(snoozed)),
        today(std::move(day)) {}
  const std::vector<CommitmentResolution> verdicts;
  const ResolutionIndex latest;  // views into `verdicts`, declared before it is built
  const std::set<std::string> snoozedToday;
  const std::string today;
};

Settlements::Settlements(std::vector<CommitmentResolution> verdicts,
                         std::set<std::string> snoozedToday, std::string today)
    : state_(std::make_shared<const State>(std::move(verdicts), std::move(snoozedToday),
                                           std::move(today))) {}

Settlements Settlements::readNow(const Workspace& workspace, const std::string& today) {
  std::vector<CommitmentResolution> verdicts;
  std::set<std::string> snoozed;
  try {
    verdicts = ResolutionLedger(workspace).all();
  } catch (const std::exception&) {
  }
  try {
    snoozed = SnoozeLedger(workspace).snoozedToday(today);
  } catch (const std::exception&) {
  }
  return Settlements(std::move(verdicts), std::move(snoozed), today);
}

bool Settlements::hides(const ResolutionIndex& latest, const std::set<std::string>& snoozedToday,
                        std::string_view key, std::string_view today) {
  if (latest.isHidden(key, today)) return true;
  return snoozedToday.find(std::string(key)) != snoozedToday.end();
}

bool Settlements::isSettled(std::string_view space, std::string_view description) const {
  return hides(state_->latest, state_->snoozedToday, Resolutions::key(space, description),
               state_->today);
}

std::vector<StoredCommitment> Settlements::open(std::string_view space,
                                                std::vector<StoredCommitment> commitments) const {
  std::erase_if(commitments,
                [&](const StoredCommitment& c) { return isSettled(space, c.description); });
  return commitments;
}

}  // namespace lumo
