/*
 * Checks NoteText::decode with one table of byte strings, each paired with its cut flag and the
 * text expected, or nullopt where decoding must fail.
 */
#include "kit/extraction/NoteText.hpp"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Takes ints so that values above 7F can be listed without a narrowing error, and keeps zero
// bytes, which a C string would end at.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}

TEST(NoteText, ReadsUtf8AndUtf16ByTheirMarksAndNothingElse) {
  struct Case {
    std::string name, bytes;
    bool cut;
    std::optional<std::string> text;
  };
  // "Zü😀": Z, ü (U+00FC), and U+1F600 as the pair D83D DE00.
  const std::string le = bytes({0xFF, 0xFE, 'Z', 0, 0xFC, 0, 0x3D, 0xD8, 0x00, 0xDE});
  const std::string be = bytes({0xFE, 0xFF, 0, 'Z', 0, 0xFC, 0xD8, 0x3D, 0xDE, 0x00});
  // The first 8 bytes of le end after the lead half D83D, and the first 9 add one stray byte. With
  // cut set, the stray byte and then the half are dropped, leaving "Zü"; without it both inputs
  // fail.
  const std::vector<Case> cases = {
      {"UTF-8", "Zü😀", false, "Zü😀"},
      {"UTF-8 with a mark", "\xEF\xBB\xBFZü", false, "Zü"},
      {"UTF-8 cut in its last character", "Z\xC3", true, "Z"},
      {"UTF-8 broken", "Z\xC3", false, std::nullopt},
      {"Latin-1", "caf\xE9", false, std::nullopt},
      {"UTF-16LE", le, false, "Zü😀"},
      {"UTF-16BE", be, false, "Zü😀"},
      {"UTF-16LE cut inside a pair", le.substr(0, 8), true, "Zü"},
      {"UTF-16LE cut inside a unit", le.substr(0, 9), true, "Zü"},
      {"UTF-16LE with an odd byte", le.substr(0, 9), false, std::nullopt},
      {"UTF-16LE with a lone half", le.substr(0, 8), false, std::nullopt},
      {"UTF-16 mark alone", bytes({0xFF, 0xFE}), false, ""},
      {"UTF-32LE", bytes({0xFF, 0xFE, 0, 0, 'Z', 0, 0, 0}), false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(NoteText::decode(c.bytes, c.cut), c.text) << c.name;
}

}  // namespace
}  // namespace lumo
