#include "kit/extraction/DistillRunner.hpp"

namespace lumo {

const std::set<std::string>& DistillRunner::selfNoise() {
  static const std::set<std::string> slugs = {"lumo", "claude", "harness"};
  return slugs;
}

}  // namespace lumo
