#pragma once
#include <set>
#include <string>

namespace lumo {

// The batch distillation of journal days.
struct DistillRunner {
  // Space slugs that name the assistant itself or its model: text anchored to them never
  // creates a space or a proposal.
  static const std::set<std::string>& selfNoise();
};

}  // namespace lumo
