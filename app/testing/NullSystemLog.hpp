#pragma once
#include <string>

#include "kit/ui-models/SystemLog.hpp"

namespace lumo::test {

// A system log that keeps nothing, for surfaces under test.
class NullSystemLog final : public SystemLog {
 public:
  void error(const std::string&, const std::string&) override {}
};

}  // namespace lumo::test
