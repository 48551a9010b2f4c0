#include "kit/extraction/SealedSpaces.hpp"

#include <gtest/gtest.h>
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

TEST(SealedSpaces, FindsTheSealedSpaceATextNames) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  workspace.ensureSpace("mercy", "Mercy Hospital", "client", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("acme-co", "Acme Co", "client", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("hr", "HR", "project", CloudPolicy::onDeviceOnly);
  workspace.ensureSpace("globex", "Globex", "client", CloudPolicy::redacted);

  struct Case {
    std::string text;
    std::optional<std::string> sealed;
  };
  const std::vector<Case> cases = {
      {"Lab results from Mercy Hospital are due Friday.", "mercy"},
      {"call MERCY-hospital's front desk", "mercy"},
      {"Mercy\nHospital billing", "mercy"},
      {"\uFF2D\uFF45\uFF52\uFF43\uFF59 Hospital", "mercy"},  // full-width letters
      {"Sent the deck to ACME-co.", "acme-co"},
      {"Mercy sent a note; the hospital called.", std::nullopt},
      {"Acmeville Co-op meeting", std::nullopt},
      {"HR wants the forms back", std::nullopt},  // too short a name to look for
      {"Globex renewal", std::nullopt},           // not sealed
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SealedSpaces::namedIn(c.text, workspace), c.sealed) << c.text;

  EXPECT_EQ(SealedSpaces::namedIn("Mercy Hospital", workspace, std::string("mercy")), std::nullopt);
  EXPECT_EQ(SealedSpaces::namedIn("Mercy Hospital", Workspace(dir.path() / "none")), std::nullopt);
}

}  // namespace
}  // namespace lumo
