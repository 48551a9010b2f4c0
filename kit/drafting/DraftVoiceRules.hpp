#pragma once
#include <string_view>

namespace lumo {

// The voice and truth rules that end every draft class's system text.
struct DraftVoiceRules {
  static const std::string_view shared;
};

}  // namespace lumo
