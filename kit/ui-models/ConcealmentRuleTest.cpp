/*
 * Runs one rule through a table of states, then checks that a stronger reason skips the
 * front-window read and that the switch silences the rule. The sources hand back local variables,
 * so assigning to those is enough to set up a case. The steps after the table build on the state
 * left by its last row.
 */
#include "kit/ui-models/ConcealmentRule.hpp"

#include <gtest/gtest.h>

#include "kit/base/test/TempDir.hpp"
#include "kit/memory/CloudPolicy.hpp"
#include "kit/memory/Workspace.hpp"

namespace lumo {
namespace {

using Reason = SuppressConcealment::Reason;

TEST(ConcealmentRule, SharingThenSealedThenPrivate) {
  test::TempDir dir;
  Workspace workspace(dir.path());
  workspace.ensureSpace("vault", "Vault", "client", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("open", "Open", "client", CloudPolicy::cloudOK);
  InMemoryDefaults defaults;
  StubScreenShareSignal share(false);
  std::optional<std::string> space;
  std::optional<ConcealmentRule::FrontWindow> front;
  int frontReads = 0;
  ConcealmentRule rule({&defaults, &share, &workspace, [&] { return space; },
                        [&] {
                          ++frontReads;
                          return front;
                        }});

  struct Case {
    bool sharing;
    std::optional<std::string> space;
    std::optional<ConcealmentRule::FrontWindow> front;
    std::optional<Reason> expected;
  };
  // The two windows differ only in their title and carry no accessible names, so the title alone
  // has to tell them apart.
  const ConcealmentRule::FrontWindow incognito{"Google-chrome",
                                               "Inbox - Google Chrome (Incognito)"};
  const ConcealmentRule::FrontWindow plain{"Google-chrome", "Inbox - Google Chrome"};
  const std::vector<Case> cases = {
      {false, std::nullopt, std::nullopt, std::nullopt},
      {false, "open", plain, std::nullopt},
      {false, "open", incognito, Reason::privateWindow},
      {false, "vault", incognito, Reason::sealedSpace},
      {true, "vault", incognito, Reason::screenShare},
      {false, "../vault", std::nullopt, std::nullopt},
      {false, "missing", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    share.sharing = c.sharing;
    space = c.space;
    front = c.front;
    EXPECT_EQ(rule.check(), c.expected) << c.sharing << " " << c.space.value_or("-");
  }

  // Under a stronger reason the front window is not even read.
  share.sharing = true;
  // Five of the seven table rows got as far as the front window, so the count restarts here; 0
  // after the next check means the rule returned before that source.
  frontReads = 0;
  EXPECT_EQ(rule.check(), Reason::screenShare);
  EXPECT_EQ(frontReads, 0);

  // Sharing is still on, so an empty answer can only come from the switch.
  defaults.set(ConcealmentRule::liveSuppressKey, false);
  EXPECT_EQ(rule.check(), std::nullopt);
  defaults.set(ConcealmentRule::liveSuppressKey, "no");  // not a Boolean: stays on
  EXPECT_EQ(rule.check(), Reason::screenShare);
}

}  // namespace
}  // namespace lumo
