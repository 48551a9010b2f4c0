/*
 * Checks the bundle from the outside, by searching the archive's raw bytes and the returned texts.
 * This works without an unzip step because the entries are stored uncompressed. The workspace lies
 * in a temporary folder, and the tests write into agent/ what they expect to find, or not to find,
 * in the output.
 */
#include "kit/shell/DiagnosticsBundle.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include <string>

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

class DiagnosticsBundleTest : public ::testing::Test {
 protected:
  // Must be declared before ws_, whose initializer uses its path; members are initialized in
  // declaration order.
  test::TempDir dir_;
  Workspace ws_{dir_.path()};
};

TEST_F(DiagnosticsBundleTest, SevenEntriesInOrderAndNoWorkspaceContent) {
  const std::string token = "PLANTED-TOKEN-7Q2";
  // The token exists only inside this file, so finding it in the archive would mean that contents
  // were copied, while the file's name has to appear in the listing.
  writeFileAtomically(ws_.agentDir() / "journal" / "2026-07-05.jsonl",
                      "{\"title\":\"" + token + "\"}\n");
  DiagnosticsBundle::Info info{
      "os=test", "0.1.0-test", "433/433", {{"b", "2"}, {"a", "1"}}, {{"accessibility", "granted"}},
      true};
  const auto zip = DiagnosticsBundle::build(ws_, info);

  EXPECT_EQ(zip.substr(0, 4), "PK\x03\x04");
  // Central directory headers, one per entry; the next signature is the single end record.
  EXPECT_EQ(count(zip, "PK\x01\x02"), 7u);
  EXPECT_EQ(count(zip, "PK\x05\x06"), 1u);
  std::size_t last = 0;
  for (const char* name :
       {"system-info.txt", "build-version.txt", "selftest-result.txt", "config-flags.txt",
        "perms-state.txt", "egress-chain-verify.txt", "logs-metadata.txt"}) {
    const auto at = zip.find(name);
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GE(at, last) << name;
    last = at;
  }
  EXPECT_NE(zip.find("a=1\nb=2"), std::string::npos);
  EXPECT_NE(zip.find("valid"), std::string::npos);
  EXPECT_NE(zip.find("journal/2026-07-05.jsonl\t"), std::string::npos);
  EXPECT_EQ(zip.find(token), std::string::npos);

  info.egressChainValid = std::nullopt;
  EXPECT_NE(DiagnosticsBundle::build(ws_, info).find("no egress ledger yet (no key minted)"),
            std::string::npos);
  info.egressChainValid = false;
  EXPECT_NE(DiagnosticsBundle::build(ws_, info).find("TAMPER DETECTED — verifyChain() failed"),
            std::string::npos);
}

TEST_F(DiagnosticsBundleTest, ListingNamesFilesBySizeAndDateOnly) {
  EXPECT_EQ(DiagnosticsBundle::logMetadata(ws_), "(no agent/ directory)");
  std::filesystem::create_directories(ws_.agentDir() / "journal");
  // The folder now exists but holds just a sub-folder, and folders get no line, so the result is
  // empty and not the message above.
  EXPECT_EQ(DiagnosticsBundle::logMetadata(ws_), "");

  const auto day = ws_.agentDir() / "journal" / "2026-07-05.jsonl";
  writeFileAtomically(day, std::string(2048, 'x'));
  writeFileAtomically(ws_.agentDir() / ".hidden", "h");
  // The first element is the access time, left alone; the second sets the modification time, so
  // that the date can be compared exactly.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1783242300, 0}};  // 2026-07-05T09:05:00Z
  ASSERT_EQ(::utimensat(AT_FDCWD, day.c_str(), times, 0), 0);

  const auto listing = DiagnosticsBundle::logMetadata(ws_);
  // rfind from position 0 is a prefix test. "." sorts before "j", so the hidden file comes first.
  EXPECT_EQ(listing.rfind(".hidden\t1 bytes\t", 0), 0u) << listing;
  EXPECT_NE(listing.find("\njournal/2026-07-05.jsonl\t2048 bytes\t2026-07-05T09:05:00Z"),
            std::string::npos)
      << listing;
  // One newline means two lines: no line for the journal folder and no newline at the end.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1);
}

TEST(DiagnosticsBundleSystemInfo, NamesSystemProcessorsAndMemory) {
  const auto text = DiagnosticsBundle::systemInfoText();
  EXPECT_EQ(text.rfind("os=", 0), 0u);
  EXPECT_NE(text.find("\nprocessorCount="), std::string::npos);
  EXPECT_NE(text.find("\nphysicalMemoryBytes="), std::string::npos);
  // 0 is what systemInfoText reports when the memory size is unknown; a real size never starts
  // with that digit.
  EXPECT_EQ(text.find("physicalMemoryBytes=0"), std::string::npos);
}

}  // namespace
}  // namespace lumo
