/*
 * Checks the ZIP writer's bytes at fixed offsets, its stamps and checksums against known values,
 * and a whole archive against the unzip program. The layout tests read fields through le16 and
 * le32, so their expected numbers follow from header sizes and name lengths. The last test writes
 * a real file and needs unzip on the path.
 */
#include "kit/shell/MinimalZipWriter.hpp"

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

// Only for stamps parseIso accepts, since the result is dereferenced directly.
TimePoint at(const std::string& iso) { return *parseIso(iso); }

std::uint16_t le16(const std::string& s, std::size_t at) {
  // The casts through uint8_t keep a byte above 0x7F from being sign-extended into the other half.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                    static_cast<std::uint8_t>(s[at + 1]) << 8);
}

std::uint32_t le32(const std::string& s, std::size_t at) {
  return le16(s, at) | static_cast<std::uint32_t>(le16(s, at + 2)) << 16;
}

TEST(MinimalZipWriter, EmptyArchiveIsTheEndRecordAlone) {
  const auto zip = MinimalZipWriter(at("2024-05-17T13:45:30Z")).finalize();
  ASSERT_EQ(zip.size(), 22u);
  EXPECT_EQ(zip.substr(0, 4), "PK\x05\x06");
  EXPECT_EQ(zip.substr(4), std::string(18, '\0'));
}

TEST(MinimalZipWriter, OneFileLaysOutHeadersAndDirectory) {
  MinimalZipWriter writer(at("2024-05-17T13:45:30Z"));
  writer.addFile("a.txt", "abc");
  const auto zip = writer.finalize();
  // Local part 30 + 5 + 3 = 38 bytes, directory 46 + 5 = 51, so the end record starts at 89 and
  // adds 22.
  ASSERT_EQ(zip.size(), 89u + 22u);
  EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
  EXPECT_EQ(le16(zip, 10), 0x6DAF);
  EXPECT_EQ(le16(zip, 12), 0x58B1);
  EXPECT_EQ(le32(zip, 14), 0x352441C2u);
  EXPECT_EQ(le32(zip, 18), 3u);
  EXPECT_EQ(zip.substr(30, 5), "a.txt");
  EXPECT_EQ(zip.substr(35, 3), "abc");
  EXPECT_EQ(zip.substr(38, 4), "PK\x01\x02");
  // The local header's offset sits 42 bytes into a central header; the first entry's is 0.
  EXPECT_EQ(le32(zip, 38 + 42), 0u);
  EXPECT_EQ(zip.substr(89, 4), "PK\x05\x06");
  EXPECT_EQ(le16(zip, 89 + 8), 1);
  EXPECT_EQ(le32(zip, 89 + 12), 51u);
  EXPECT_EQ(le32(zip, 89 + 16), 38u);
  EXPECT_EQ(writer.finalize(), zip);
}

TEST(MinimalZipWriter, StampsAndChecksums) {
  EXPECT_EQ(MinimalZipWriter::crc32(""), 0u);
  EXPECT_EQ(MinimalZipWriter::crc32("123456789"), 0xCBF43926u);
  // Two-second resolution rounds down: 31 / 2 is stored as 15.
  EXPECT_EQ(MinimalZipWriter::dosTime(at("2024-05-17T13:45:31Z")) & 0x1F, 15);
  // 1970 keeps its month and day under year field 0.
  EXPECT_EQ(MinimalZipWriter::dosDate(at("1970-03-04T00:00:00Z")), 3 * 32 + 4);
  // After 2107 the stamp is clamped to the format's last day, not refused.
  EXPECT_EQ(MinimalZipWriter::dosDate(at("2110-06-01T10:00:00Z")), 127 * 512 + 12 * 32 + 31);
  EXPECT_EQ(MinimalZipWriter::dosTime(at("2110-06-01T10:00:00Z")), 23 * 2048 + 59 * 32 + 29);
  MinimalZipWriter late(at("2110-01-01T00:00:00Z"));
  late.addFile("x", "y");
  EXPECT_EQ(le16(late.finalize(), 12), 127 * 512 + 12 * 32 + 31);
}

// An entry that would carry the body (and so the central directory's offset) to 4 GiB is
// refused before its bytes are read: the view below claims more than its buffer holds.
TEST(MinimalZipWriter, RefusesAnEntryThatWouldPushOffsetsPast32Bits) {
  const std::string small = "abc";
  MinimalZipWriter writer(at("2024-05-17T13:45:30Z"));
  writer.addFile("a.txt", small);
  // The first entry left a body of 38 bytes. This size plus 35 for header and name ends 5 below
  // the 32-bit maximum, so it is refused only because the earlier body counts too. The 70-byte
  // name in the next call shows that name lengths count as well.
  const std::string_view huge(small.data(), 0xFFFFFFFFull - 40);
  EXPECT_THROW(writer.addFile("b.txt", huge), Error);
  EXPECT_THROW(
      writer.addFile(std::string(70, 'n'), std::string_view(small.data(), 0xFFFFFFFFull - 100)),
      Error);
  // Refused entries leave no trace: the 89 bytes are the 38 local and 51 directory bytes of a.txt.
  EXPECT_EQ(writer.finalize().size(),
            MinimalZipWriter(at("2024-05-17T13:45:30Z")).finalize().size() + 89u);
}

TEST(MinimalZipWriter, AStandardReaderListsAndChecksTheEntriesInOrder) {
  MinimalZipWriter writer(at("2024-05-17T13:45:30Z"));
  writer.addFile("first.txt", "one\n");
  writer.addFile("empty.txt", "");
  writer.addFile("dir/second.txt", std::string(1000, 'z'));
  test::TempDir dir;
  const auto file = dir.path() / "out.zip";
  writeFileAtomically(file, writer.finalize());

  // The first command lists the names one per line, the second tests the stored checksums; with &&
  // the exit status covers both.
  const std::string command =
      "unzip -Z1 '" + file.string() + "' && unzip -tq '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 256> buffer{};
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // Cuts off the summary of the second command. If that text is absent, find gives npos, the whole
  // output stays and the comparison fails.
  EXPECT_EQ(out.substr(0, out.find("No errors")), "first.txt\nempty.txt\ndir/second.txt\n");
}

}  // namespace
}  // namespace lumo
