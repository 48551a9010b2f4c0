/*
 * Holds the line readers to the same expected lines, first over a table of small file shapes and
 * then over a large generated file that spans many chunks. The byte counter is read before and
 * after a call to show that the bounded readers touch only a small part of the file. The last test
 * covers paths that are absent or are directories.
 */
#include "kit/base/PersonText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using Lines = std::vector<std::string>;

// The rule over every shape a hand-edited file takes.
struct Case {
  std::string name;
  std::string bytes;
  Lines lines;
  // Defaults to 0 so that only rows with a dropped line need to state it.
  std::size_t undecodable = 0;
};

// The bytes E2 82 begin a three-byte character that never ends, so that last line is dropped. In
// "a\rb" the carriage return does not stand before a feed and stays.
std::vector<Case> cases() {
  return {
      {"plain", "# Acme\n- one\n- two\n", {"# Acme", "- one", "- two"}},
      {"no final feed", "- one\n- two", {"- one", "- two"}},
      {"blank lines kept", "a\n\nb\n", {"a", "", "b"}},
      {"CRLF", "# Acme Cafe\r\n- one\r\n- two\r\n", {"# Acme Cafe", "- one", "- two"}},
      {"byte-order mark", "\xEF\xBB\xBF# Acme\n- one\n", {"# Acme", "- one"}},
      {"Latin-1 byte costs its line", "- one\n- caf\xE9\n- three\n", {"- one", "- three"}, 1},
      {"bad bytes and CRLF", "- one\r\n- caf\xE9\r\n- three\r\n", {"- one", "- three"}, 1},
      {"cut UTF-8 at the end", "- one\n- \xE2\x82", {"- one"}, 1},
      {"lone carriage return stays inside", "a\rb\n", {"a\rb"}},
      {"empty", "", {}},
  };
}

TEST(PersonText, OneRuleForEveryShapeOfLine) {
  test::TempDir dir;
  const auto file = dir / "MEMORY.md";
  for (const auto& c : cases()) {
    const auto ruled = personLines(c.bytes);
    EXPECT_EQ(ruled.lines, c.lines) << c.name;
    EXPECT_EQ(ruled.undecodable, c.undecodable) << c.name;

    // Every way of reading the file gives those same lines.
    writeFileAtomically(file, c.bytes);
    const auto whole = readPersonLines(file);
    ASSERT_TRUE(whole) << c.name;
    EXPECT_EQ(whole->lines, c.lines) << c.name;
    Lines streamed;
    EXPECT_TRUE(forEachPersonLine(file, [&](std::string_view l) {
      streamed.emplace_back(l);
      return true;
    })) << c.name;
    EXPECT_EQ(streamed, c.lines) << c.name;
    // The limit of 100 is above the line count of every row, so the backward reader must return
    // the whole file, back in file order.
    EXPECT_EQ(lastPersonLines(file, 100, [](std::string_view) { return true; }), c.lines) << c.name;
  }
}

TEST(PersonText, ChunkedReadersAgreeAcrossChunkBoundaries) {
  test::TempDir dir;
  const auto file = dir / "MEMORY.md";
  // Lines of many lengths, so feeds, carriage returns and multi-byte characters fall on
  // either side of every chunk boundary; a bad line and a very long one among them.
  std::string bytes = "\xEF\xBB\xBF";
  Lines expected;
  for (int i = 0; i < 6000; ++i) {
    // Lengths cycle through 97 values, which shifts the line ends against the 64 KiB chunk edges.
    // The closing two-byte character can itself be split by an edge.
    std::string line = "- note " + std::to_string(i) + " " + std::string(i % 97, 'x') + "é";
    // A lone E9 byte makes this line invalid, so it is left out of `expected`.
    if (i == 2500) line += "\xE9";
    // 200000 bytes are more than three chunks, so both readers must carry this line across several
    // reads.
    if (i == 4000) line += std::string(200'000, 'y');
    bytes += line + (i % 3 == 0 ? "\r\n" : "\n");
    if (i != 2500) expected.push_back(line);
  }
  writeFileAtomically(file, bytes);
  Lines streamed, backward;
  // The comma expression appends the line and then yields true, which asks for the next one.
  forEachPersonLine(file, [&](std::string_view l) { return streamed.emplace_back(l), true; });
  forEachPersonLineBackward(file,
                            [&](std::string_view l) { return backward.emplace_back(l), true; });
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(streamed, expected);
  EXPECT_EQ(backward, expected);

  // A bound on line length skips the long line alone.
  Lines bounded;
  // The bound lies far above the ordinary lines, at most about 110 bytes, and below the long one,
  // so exactly one line is missing.
  forEachPersonLineBackward(
      file, [&](std::string_view l) { return bounded.emplace_back(l), true; }, 100'000);
  EXPECT_EQ(bounded.size(), expected.size() - 1);
  EXPECT_EQ(std::count_if(bounded.begin(), bounded.end(),
                          [](const std::string& l) { return l.size() > 100'000; }),
            0);

  // The newest lines only, and only the bytes they stand in.
  const std::size_t before = personTextBytesRead();
  const auto last = lastPersonLines(file, 3, [](std::string_view l) { return !l.empty(); });
  EXPECT_EQ(last, Lines(expected.end() - 3, expected.end()));
  // The three newest lines are short and fit in the last chunk, so a single chunk read must be
  // enough.
  EXPECT_LE(personTextBytesRead() - before, std::size_t{64 * 1024});
}

TEST(PersonText, AHeaderReadTakesAPrefixAndDropsTheLineItCut) {
  test::TempDir dir;
  const auto file = dir / "SPACE.md";
  std::string bytes = "# Acme Cafe\r\n\r\nrole: cafe\r\ncloud_policy: cloud_ok\r\n";
  for (int i = 0; i < 100'000; ++i) bytes += "pasted line " + std::to_string(i) + "\n";
  writeFileAtomically(file, bytes);
  const std::size_t before = personTextBytesRead();
  const auto header = readPersonLines(file, 4096);
  EXPECT_LE(personTextBytesRead() - before, 4096u);
  ASSERT_TRUE(header);
  EXPECT_EQ(Lines(header->lines.begin(), header->lines.begin() + 4),
            (Lines{"# Acme Cafe", "", "role: cafe", "cloud_policy: cloud_ok"}));
  EXPECT_TRUE(std::string_view(header->lines.back()).substr(0, 12) == "pasted line ");
  const auto whole = readPersonLines(file);
  ASSERT_TRUE(whole);
  // Comparing with the same number of lines from a full read would expose a shortened last line.
  EXPECT_EQ(Lines(whole->lines.begin(), whole->lines.begin() + header->lines.size()), header->lines)
      << "the last line of the prefix is a whole line";
}

TEST(PersonText, MissingOrNotAFileReadsAsNothing) {
  test::TempDir dir;
  EXPECT_FALSE(readPersonLines(dir / "none.md"));
  EXPECT_FALSE(readPersonLines(dir.path()));
  // The prefix read opens the file by a different route than the whole read above, so the
  // directory is tried on both.
  EXPECT_FALSE(readPersonLines(dir.path(), 100));
  EXPECT_FALSE(forEachPersonLine(dir / "none.md", [](std::string_view) { return true; }));
  // Tests the optional itself: a missing file gives no list at all, not an empty one.
  EXPECT_FALSE(lastPersonLines(dir / "none.md", 3, [](std::string_view) { return true; }));
}

}  // namespace
}  // namespace lumo
