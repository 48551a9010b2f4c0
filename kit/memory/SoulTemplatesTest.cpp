/*
 * Pins the starting notes: their order, their exact sizes and the one place where the operator's
 * name appears. Sizes catch an accidental edit of any note without repeating its text here.
 */
#include "kit/memory/SoulTemplates.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(SoulTemplates, SevenNotesInOrderWithFixedBodies) {
  const std::vector<std::string> names = {"SOUL.md",  "BRAIN.md",     "MISSION.md", "USER.md",
                                          "TOOLS.md", "HEARTBEAT.md", "MEMORY.md"};
  // UTF-8 byte sizes; USER.md adds the name's bytes.
  const std::vector<std::size_t> sizes = {398, 444, 172, 111, 261, 185, 159};
  // The accented name has 10 characters but 13 bytes, so USER.md must come to 111 + 13 = 124
  // bytes.
  for (const std::string operatorName : {"", "Ana", "José Ñandú"}) {
    auto files = SoulTemplates::files(operatorName);
    ASSERT_EQ(files.size(), 7u);
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].name, names[i]);
      const std::size_t extra = files[i].name == "USER.md" ? operatorName.size() : 0;
      EXPECT_EQ(files[i].body.size(), sizes[i] + extra) << files[i].name;
      EXPECT_NE(files[i].body.back(), '\n') << files[i].name;
    }
  }
}

TEST(SoulTemplates, UserNoteCarriesTheNameVerbatim) {
  // Index 3 is USER.md. The spaces around the name must survive untrimmed.
  EXPECT_EQ(SoulTemplates::files("  Ana  ")[3].body,
            "# User\n\nname:   Ana  \ntimezone: (set me)\n"
            "preferences: (tone, languages, working hours — Lumo learns and you correct)");
  // An empty name still leaves its line, with the space after the colon.
  EXPECT_NE(SoulTemplates::files("")[3].body.find("\nname: \n"), std::string::npos);
  EXPECT_EQ(SoulTemplates::files("A")[1], SoulTemplates::files("B")[1]);
}

}  // namespace
}  // namespace lumo
