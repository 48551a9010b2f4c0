/*
 * Checks the fixed-answer signal, and the live detector with lambdas standing in for a window
 * list, so no display is needed. The last test relies on the process-wide log flag still being
 * unset when it starts.
 */
#include "kit/guards/ScreenShareSignal.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

TEST(ScreenShareSignal, StubAnswersWhatItWasMadeWith) {
  StubScreenShareSignal sharing(true);
  StubScreenShareSignal quiet(false);
  EXPECT_TRUE(sharing.isSharing());
  EXPECT_FALSE(quiet.isSharing());
  quiet.sharing = true;
  EXPECT_TRUE(quiet.isSharing());
}

TEST(ScreenShareSignal, ConferencingTitlesInAnyCaseMeanSharing) {
  struct Case {
    std::vector<std::string> titles;
    bool sharing;
  };
  // "STOP SHARE" matches once lower-cased, while "Presentation.odp" does not, because a marker
  // must appear whole.
  const std::vector<Case> cases = {
      {{"Terminal", "Zoom Meeting", "You are presenting"}, true},
      {{"meet.google.com is sharing your screen."}, true},
      {{"Screen Sharing — Slack"}, true},
      {{"", "STOP SHARE"}, true},
      {{"Teams", "Stop presenting"}, true},
      {{"Zoom Meeting", "Presentation.odp — LibreOffice Impress"}, false},
      {{}, false},
      {{"", ""}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> titles = c.titles;
    // The lambda returns an engaged optional even for no titles, so the {} case tests an empty
    // list, not an unreadable one.
    LiveScreenShareSignal signal([titles] { return std::optional(titles); });
    EXPECT_EQ(signal.isSharing(), c.sharing) << testing::PrintToString(c.titles);
  }
}

TEST(ScreenShareSignal, UnreadableWindowListAnswersNotSharingAndSaysSoOnce) {
  std::vector<std::string> lines;
  // The capture must be in place before the first isSharing call, since later calls add no line.
  ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });
  LiveScreenShareSignal signal([] { return std::optional<std::vector<std::string>>(); });
  LiveScreenShareSignal another([] { return std::optional<std::vector<std::string>>(); });
  EXPECT_FALSE(signal.isSharing());
  EXPECT_FALSE(signal.isSharing());
  EXPECT_FALSE(another.isSharing());
  // Once per process, whichever detector met the gap first.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("privacy: screen-share detection inactive"), std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace lumo
