#pragma once
#include <string_view>

#include "kit/base/StyledText.hpp"

namespace lumo {

// The look of a text notice: a semibold headline over regular body lines, due phrases in
// amber, a leading "✓" in green or "●" in amber, and for the spreadsheet catch ("●…") the
// amounts after "total", "not" and "shows" picked out.
struct NoticeStyle {
  static StyledText styled(std::string_view text);
};

}  // namespace lumo
