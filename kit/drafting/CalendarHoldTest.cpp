/*
 * Checks the hold from its text up to the complete action. The first tests call the static helpers
 * with fixed times or real folders, and the last runs blockTime through DraftingFlows with a
 * recording host. Tests that touch folders create a ScopedRuntimeDir first, because privateFolder
 * reads the environment on each call.
 */
#include "kit/drafting/CalendarHold.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kit/base/Files.hpp"
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/test/DraftingFixture.hpp"
#include "kit/drafting/test/RecordingHost.hpp"
#include "kit/drafting/test/ScopedRuntimeDir.hpp"

namespace lumo {
namespace {

const TimePoint k0915 = TimePoint{} + std::chrono::seconds(1741079700);  // 2025-03-04T09:15:00Z

TEST(CalendarHold, TextIsTwelveLinesStartingInAnHour) {
  // The start is passed in already shifted by an hour, since text adds only the 30 minutes up to
  // the end: 10:15 becomes 10:45.
  const auto text = CalendarHold::text("UID-1", "send the deck", "Acme Labs",
                                       k0915 + std::chrono::seconds(3600), k0915);
  EXPECT_EQ(text,
            "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Lumo//BlockTime//EN\nBEGIN:VEVENT\nUID:UID-1\n"
            "DTSTAMP:20250304T091500Z\nDTSTART:20250304T101500Z\nDTEND:20250304T104500Z\n"
            "SUMMARY:send the deck\nDESCRIPTION:Blocked from Lumo \u00b7 Acme Labs\nEND:VEVENT\n"
            "END:VCALENDAR");
}

TEST(CalendarHold, CapturedTextCannotAddPropertiesOrComponents) {
  struct Case {
    std::string in, out;
  };
  // Each break character is replaced separately, so "\r\n" leaves two blanks. The last case has
  // one of each escaped character, and each gains a single backslash.
  const std::vector<Case> cases = {
      {"a\nb", "a b"},
      {"a\r\nBEGIN:VALARM", "a  BEGIN:VALARM"},
      {"a\rb\vc\fd", "a b c d"},
      {"a\u0085b\u2028c\u2029d", "a b c d"},
      {"x;y,z\\w", "x\\;y\\,z\\\\w"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarHold::escapeText(c.in), c.out) << c.in;
    const auto text = CalendarHold::text("U", c.in, c.in, k0915, k0915);
    // Twelve lines without a final line feed hold 11 of them. The input goes in as both
    // description and company, so a break surviving in either field would raise the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11) << c.in;
    EXPECT_EQ(text.find('\r'), std::string::npos) << c.in;
  }
  const std::string big(10 * 1024, 'x');
  // The line feed directly after the 10 KiB value proves that the summary stays on one line.
  EXPECT_NE(CalendarHold::text("U", big, "Acme", k0915, k0915).find("SUMMARY:" + big + "\n"),
            std::string::npos)
      << "no folding";
}

TEST(CalendarHold, FilesArePrivateAndNeverReplaced) {
  test::ScopedRuntimeDir runtime;
  const auto folder = CalendarHold::privateFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, runtime.dir.path() / "lumo");
  struct stat st {};
  ASSERT_EQ(::stat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto file = CalendarHold::write(*folder, "ABC", "hold");
  ASSERT_TRUE(file);
  ASSERT_EQ(::stat(file->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(*file), "hold");
  // The same uid gives the same file name, so the second write must fail and leave the first
  // content untouched.
  EXPECT_FALSE(CalendarHold::write(*folder, "ABC", "other")) << "an existing file stays";
  EXPECT_EQ(readFile(*file), "hold");
  // The link sits at exactly the name that write builds for the uid "LINK", so the attempt meets
  // it instead of a free name.
  std::filesystem::create_symlink("/etc/passwd", *folder / "lumo-block-LINK.ics");
  EXPECT_FALSE(CalendarHold::write(*folder, "LINK", "x")) << "never through a link";
  EXPECT_FALSE(CalendarHold::write(*folder, "../x", "x"));
}

TEST(CalendarHold, WithoutAPrivateRuntimeFolderAFolderOfOursUnderTempIsUsed) {
  test::ScopedRuntimeDir runtime;
  ::setenv("XDG_RUNTIME_DIR", "", 1);
  // The variable is set but empty here, which must lead to the temp folder just as an unset one
  // would.
  const auto folder = CalendarHold::privateFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->parent_path(), std::filesystem::temp_directory_path());
  struct stat st {};
  // lstat confirms that the folder itself, not a link's target, has the private mode.
  ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CalendarHold, BlockTimeOpensTheHoldOrShowsTheEvidence) {
  test::ScopedRuntimeDir runtime;
  test::DraftingWorkspace w;
  test::RecordingHost host{w.workspace};
  DraftingFlows flows{host, w.workspace};
  BriefItem item;
  item.space = "acme";
  item.description = "book a call\nwith Ana";
  item.company = "Acme Labs";
  flows.hold.blockTime(item);
  ASSERT_EQ(host.opened.size(), 1u);
  const auto text = readFile(host.opened[0]);
  ASSERT_TRUE(text);
  // The surrounding line feeds pin the summary as a complete line, with the break in the
  // description turned into a blank.
  EXPECT_NE(text->find("\nSUMMARY:book a call with Ana\n"), std::string::npos);
  // The host's clock stands at 09:30, so the hold runs from 10:30 to 11:00.
  EXPECT_NE(text->find("\nDTSTART:20250705T103000Z\nDTEND:20250705T110000Z\n"), std::string::npos);
  EXPECT_EQ(host.notices.back().text,
            "\u2713 Calendar hold ready \u2014 review and save, or discard.\nNothing is booked "
            "until you confirm.");
  EXPECT_EQ(host.notices.back().seconds, 8);

  flows.hold.blockTime(item);
  // The item is the same, but each call takes a new uid. With a repeated one the exclusive
  // creation would fail and show the evidence instead.
  EXPECT_NE(host.opened[1], host.opened[0]) << "each hold is its own file";

  host.opener = [](const std::string&) { return false; };  // no calendar handler
  flows.hold.blockTime(item);
  // The file is written this time too, and only the opening fails. One card in total also shows
  // that the two earlier holds needed no fallback.
  EXPECT_EQ(host.days.size(), 1u);
  EXPECT_TRUE(host.feed.history().empty()) << "no activity for a hold";
}

}  // namespace
}  // namespace lumo
