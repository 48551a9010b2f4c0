#pragma once
#include <functional>
#include <string>
#include <vector>
#include "kit/briefs/DayBrief.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {

// The per-company day brief from what the batch distillation recorded for a day: one line
// per space with distilled blocks, with up to three stored or staged items each way.
// Reads the workspace, writes nothing, never throws.
struct BriefSynthesizer {
  static std::vector<DayBrief::CompanyLine> synthesize(const std::string& day,
                                                       const Workspace& workspace);
  static bool hasSameDayContent(const std::string& day, const Workspace& workspace);
  static std::string render(const std::string& day, const Workspace& workspace,
                            const DayBrief::Names& displayName);
};

}  // namespace lumo
