#pragma once
#include <vector>
#include "kit/model/Sleeper.hpp"
#include "kit/model/test/RecordedList.hpp"

namespace lumo {

// Records the waits a provider asks for instead of sleeping them.
class RecordingSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::duration<double> seconds) override { waits_.add(seconds.count()); }
  std::vector<double> waits() const { return waits_.all(); }

 private:
  RecordedList<double> waits_;
};

}  // namespace lumo
