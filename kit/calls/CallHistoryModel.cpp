#include "kit/calls/CallHistoryModel.hpp"

namespace lumo {

std::string CallHistoryModel::durationLabel(std::int64_t seconds) {
  if (seconds < 60) return "<1m";
  if (seconds < 3600) return std::to_string(seconds / 60) + "m";
  return std::to_string(seconds / 3600) + "h " + std::to_string(seconds % 3600 / 60) + "m";
}

}  // namespace lumo
