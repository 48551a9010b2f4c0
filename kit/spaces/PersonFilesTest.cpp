// Issue 91: every reader of one hand-edited file reads the same lines, whatever an editor
// or a copy did to it (a byte that is not UTF-8, Windows line ends, a byte-order mark).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/memory/test/TempFolder.hpp"
#include "kit/spaces/SpaceMaintenance.hpp"

namespace lumo {
namespace {

using Lines = std::vector<std::string>;

struct Shape {
  std::string name;
  std::string newline;
  std::string bom;
  bool badLine;  // one line carries a Latin-1 byte
};

const std::vector<Shape> kShapes = {
    {"clean", "\n", "", false},
    {"Latin-1 byte", "\n", "", true},
    {"CRLF", "\r\n", "", false},
    {"byte-order mark", "\n", "\xEF\xBB\xBF", false},
    {"CRLF, mark and a bad byte", "\r\n", "\xEF\xBB\xBF", true},
};

std::string joined(const Lines& lines, const Shape& s) {
  std::string out = s.bom;
  for (const auto& l : lines) out += l + s.newline;
  return out;
}

TEST(PersonFiles, EveryReaderOfMemoryGivesTheSameLines) {
  for (const auto& shape : kShapes) {
    test::TempFolder folder;
    Workspace workspace(folder.path());
    workspace.ensureSpace("acme", "Acme Cafe", "cafe", CloudPolicy::cloudOK,
                          Workspace::SpaceOrigin::named);
    const Lines written = {
        "# Acme notes", "- send the deck", shape.badLine ? "- caf\xE9 order" : "- cafe order",
        "- call Bob",   "plain text",      "- book the room"};
    writeFileAtomically(workspace.spaceDir("acme") / "MEMORY.md", joined(written, shape));
    Lines expected = {"- send the deck", "- cafe order", "- call Bob", "- book the room"};
    if (shape.badLine) expected.erase(expected.begin() + 1);

    // The whisper, the switch summary and drafting.
    EXPECT_EQ(workspace.recentMemory("acme", 10), expected) << shape.name;
    EXPECT_EQ(workspace.recentMemory("acme", 2), Lines(expected.end() - 2, expected.end()))
        << shape.name;
    // The inspector and a merge.
    Lines inspected;
    for (const auto& l : SpaceMaintenance::memoryLines(workspace, "acme"))
      if (l.rfind("- ", 0) == 0) inspected.push_back(l);
    EXPECT_EQ(inspected, expected) << shape.name;
    // The space list's count.
    const auto spaces = workspace.listSpaces();
    ASSERT_EQ(spaces.size(), 1u) << shape.name;
    EXPECT_EQ(spaces[0].memoryLines, static_cast<int>(expected.size())) << shape.name;
  }
}

TEST(PersonFiles, EveryReaderOfTheHeaderAndTheProfileGivesTheSameValues) {
  for (const auto& shape : kShapes) {
    test::TempFolder folder;
    Workspace workspace(folder.path());
    workspace.ensureSpace("acme", "x", "x", CloudPolicy::redacted, Workspace::SpaceOrigin::named);
    const Lines header = {"# Acme Cafe",
                          "",
                          "role: cafe",
                          "cloud_policy: cloud_ok",
                          "",
                          shape.badLine ? "<!-- caf\xE9 -->" : "<!-- cafe -->"};
    writeFileAtomically(workspace.spaceDir("acme") / "SPACE.md", joined(header, shape));
    const Lines profile = {"# You", shape.badLine ? "caf\xE9: yes" : "cafe: yes", "name: Ana"};
    writeFileAtomically(workspace.agentDir() / "USER.md", joined(profile, shape));

    EXPECT_EQ(workspace.spaceDisplay("acme"), "Acme Cafe") << shape.name;
    EXPECT_EQ(workspace.cloudPolicy("acme"), CloudPolicy::cloudOK) << shape.name;
    const auto spaces = workspace.listSpaces();
    ASSERT_EQ(spaces.size(), 1u) << shape.name;
    EXPECT_EQ(spaces[0].display, "Acme Cafe") << shape.name;
    EXPECT_EQ(spaces[0].role, "cafe") << shape.name;
    EXPECT_EQ(spaces[0].policy, CloudPolicy::cloudOK) << shape.name;
    EXPECT_EQ(workspace.operatorName(), "Ana") << shape.name;
  }
}

// The policy line itself undecodable: the space is held to the strictest policy, never the
// default that would let redacted text leave.
TEST(PersonFiles, AnUndecodablePolicyLineFailsClosed) {
  test::TempFolder folder;
  Workspace workspace(folder.path());
  workspace.ensureSpace("acme", "Acme", "cafe", CloudPolicy::cloudOK,
                        Workspace::SpaceOrigin::named);
  writeFileAtomically(workspace.spaceDir("acme") / "SPACE.md",
                      "# Acme\n\nrole: cafe\ncloud_policy: cloud_ok\xE9\n");
  EXPECT_EQ(workspace.cloudPolicy("acme"), CloudPolicy::onDeviceOnly);
  EXPECT_EQ(workspace.spaceDisplay("acme"), "Acme");
}

}  // namespace
}  // namespace lumo
