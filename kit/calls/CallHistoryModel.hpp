#pragma once
#include <cstdint>
#include <string>

namespace lumo {

// Short texts that present a stored call.
struct CallHistoryModel {
  // "<1m" under a minute (negative included), "4m", "1h 12m".
  static std::string durationLabel(std::int64_t seconds);
};

}  // namespace lumo
