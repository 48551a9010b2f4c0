/*
 * Passes the inspector's corrections on to the maintenance and forget operations, with one
 * workspace and one shared store. The catch blocks turn a standard exception into a value of the
 * method's return type, so the caller reads the result.
 */
#include "kit/ui-models/InspectorOps.hpp"

#include <chrono>
#include <exception>
#include "kit/base/Log.hpp"

namespace lumo {

SpaceMaintenance::EditReport LiveInspectorOps::editFact(const std::string& space,
                                                        const std::string& from,
                                                        const std::string& to) {
  try {
    return SpaceMaintenance::editCommitment(space, from, to, workspace_, *store_);
  } catch (const std::exception& e) {
    log("inspector", std::string("edit failed: ") + e.what());
    // Made from the space name alone, as there is no edit to report.
    return SpaceMaintenance::EditReport(space);
  }
}

PurgeReport LiveInspectorOps::deleteFact(const std::string& space, const std::string& description) {
  try {
    // Drafts and egress payloads are no part of this correction, so forget() gets the No... purges
    // for them.
    NoDraftPurge drafts;
    NoEgressSidecarPurge egress;
    return ForgetEngine::forget(ForgetFact{space, description}, workspace_, *store_,
                                std::chrono::system_clock::now(), drafts, egress);
  } catch (const std::exception& e) {
    log("inspector", std::string("delete failed: ") + e.what());
    return {};
  }
}

PurgeReport LiveInspectorOps::deleteMemoryLine(const std::string& space, const std::string& line) {
  PurgeReport report;
  // Equality covers the whole line, "- " included: "- twin" does not match "- twin b".
  report.facts = ForgetEngine::removeMemoryLines(workspace_, space,
                                                 [&](std::string_view l) { return l == line; });
  return report;
}

MergeOutcome LiveInspectorOps::mergeSpace(const std::string& mergedAway,
                                          const std::string& survivor) {
  try {
    // The survivor goes first here, the reverse of this method's own parameters. Both are strings,
    // so a swap would compile and merge the wrong way.
    return {SpaceMaintenance::merge(survivor, mergedAway, workspace_, *store_), ""};
  } catch (const std::exception& e) {
    log("inspector", std::string("merge failed: ") + e.what());
    // The maintenance's own words, so every caller of a merge says the same.
    return {std::nullopt, e.what()};
  }
}

std::optional<SpaceMaintenance::RefileReport> LiveInspectorOps::refileFact(
    const std::string& description, const std::string& from, const std::string& to) {
  try {
    return SpaceMaintenance::refileCommitment(description, from, to, workspace_, *store_, true);
  } catch (const std::exception& e) {
    log("inspector", std::string("refile failed: ") + e.what());
    return std::nullopt;
  }
}

bool LiveInspectorOps::setCloudPolicy(const std::string& space, CloudPolicy policy) {
  try {
    return workspace_.setCloudPolicy(space, policy);
  } catch (const std::exception&) {
    // An exception and a false from the workspace look the same to the caller.
    return false;
  }
}

}  // namespace lumo
