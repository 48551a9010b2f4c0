#include "kit/ui-models/InspectorOps.hpp"

#include <exception>
#include "kit/base/Log.hpp"

namespace lumo {

SpaceMaintenance::EditReport LiveInspectorOps::editFact(const std::string& space,
                                                        const std::string& from,
                                                        const std::string& to) {
  try {
    return SpaceMaintenance::editCommitment(space, from, to, workspace_, store_);
  } catch (const std::exception& e) {
    log("inspector", std::string("edit failed: ") + e.what());
    return SpaceMaintenance::EditReport(space);
  }
}

std::optional<SpaceMaintenance::MergeReport> LiveInspectorOps::mergeSpace(
    const std::string& mergedAway, const std::string& survivor) {
  try {
    return SpaceMaintenance::merge(survivor, mergedAway, workspace_, store_);
  } catch (const std::exception& e) {
    log("inspector", std::string("merge failed: ") + e.what());
    return std::nullopt;
  }
}

std::optional<SpaceMaintenance::RefileReport> LiveInspectorOps::refileFact(
    const std::string& description, const std::string& from, const std::string& to) {
  try {
    return SpaceMaintenance::refileCommitment(description, from, to, workspace_, store_, true);
  } catch (const std::exception& e) {
    log("inspector", std::string("refile failed: ") + e.what());
    return std::nullopt;
  }
}

bool LiveInspectorOps::setCloudPolicy(const std::string& space, CloudPolicy policy) {
  try {
    return workspace_.setCloudPolicy(space, policy);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace lumo
