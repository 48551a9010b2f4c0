/*
 * Exercises the usage ledger on real files in a temporary workspace, and the edit distance that
 * draft events rely on. The ledger tests record events or write raw lines by hand, then check what
 * all() and the weekly export make of them. Several run under limits: a child process for reads
 * that might never end, a memory cap, a byte counter and a folder that refuses writes. The
 * distance tests compare levenshtein with fixed answers and with a plain table computed here.
 */
#include "kit/model/UsageLedger.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "kit/base/Files.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/PersonText.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/base/test/Watchdog.hpp"
#include "kit/model/EditDistance.hpp"

namespace lumo {
namespace {

// A fixed present keeps stamps, file names and the export window the same on every run.
const TimePoint kNow = *parseIso("2026-07-05T09:00:00Z");

TimePoint daysBefore(int days) { return kNow - std::chrono::hours(24 * days); }

// The members are built in this order because each one needs the one before it. They are destroyed
// in reverse, so the folder outlives the ledger that points into it.
class UsageLedgerTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Workspace workspace{dir.path()};
  UsageLedger ledger{workspace};
};

TEST_F(UsageLedgerTest, RecordsEventsInFieldOrderAndReadsThemBack) {
  const auto opened =
      ledger.recordEvent("brief_open", "ops", "opened", std::nullopt, std::nullopt, kNow);
  const auto hero = ledger.recordEvent("hero_moment", "ops", "ops|call Bob", 3, std::nullopt, kNow);
  // The typed text lacks the space between "following" and "up": 22 characters against 21, one
  // edit apart.
  const auto insert =
      ledger.recordDraftInsert("ops", "Hi there, following up", "Hi there, followingup", kNow);

  ASSERT_TRUE(opened && hero && insert);
  EXPECT_EQ(ledger.all(), (std::vector<UsageEvent>{*opened, *hero, *insert}));
  EXPECT_EQ(hero->evidenceAgeDays, 3);
  EXPECT_EQ(insert->editDistance, 1);
  EXPECT_EQ(insert->detail, "draftLen=22 insertedLen=21");

  const std::vector<std::string> lines = text::split(*readFile(ledger.url()), "\n", true);
  ASSERT_EQ(lines.size(), 3u);
  // Pins the stored form byte for byte, including the key order and the absence of "editDistance",
  // which this event does not have.
  EXPECT_EQ(lines[1],
            "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"hero_moment\",\"space\":\"ops\","
            "\"detail\":\"ops|call Bob\",\"evidenceAgeDays\":3}");
  // The file may hold counts of a draft but none of its words.
  EXPECT_FALSE(text::contains(*readFile(ledger.url()), "following up"));
}

TEST_F(UsageLedgerTest, SkipsWhatDoesNotDecodeAndNeverLetsATornLineSwallowTheNext) {
  std::filesystem::create_directories(workspace.agentDir());
  // The lines fail in different ways: not JSON, no detail, a detail that is a number, an age too
  // large for a signed 64-bit integer, a fractional distance. Then come one good line and a last
  // one cut off in mid-write.
  writeFileAtomically(ledger.url(),
                      "not json\n"
                      "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\"}\n"
                      "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\",\"detail\":5}\n"
                      "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\",\"detail\":\"big\","
                      "\"evidenceAgeDays\":18446744073709551615}\n"
                      "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\",\"detail\":\"frac\","
                      "\"editDistance\":1.5}\n"
                      "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\",\"detail\":\"ok\"}\n"
                      "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"card");
  // The append has to close the cut-off line first. Otherwise the new object would be glued to the
  // fragment and both would be lost as one undecodable line.
  const auto after =
      ledger.recordEvent("card_action", std::nullopt, "done", std::nullopt, std::nullopt, kNow);
  const auto events = ledger.all();
  // Two events are left, the good line and the new one; the fragment is skipped as a line of its
  // own.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].detail, "ok");
  EXPECT_EQ(events[1], *after);
}

TEST_F(UsageLedgerTest, AFifoOrDeviceInPlaceOfTheLedgerReadsAsEmpty) {
  std::filesystem::create_directories(workspace.agentDir());
  // Opening a FIFO for reading can block until a writer appears, and reading /dev/zero never
  // reaches an end. The reads therefore run in a child, so that a hang is reported as a failure
  // instead of stalling the whole run.
  ASSERT_EQ(::mkfifo(ledger.url().c_str(), 0600), 0);
  EXPECT_TRUE(test::finishesInAChild([&] { return ledger.all().empty(); })) << "a FIFO";
  // The path must be free again, since create_symlink fails on an existing entry.
  std::filesystem::remove(ledger.url());
  std::filesystem::create_symlink("/dev/zero", ledger.url());
  EXPECT_TRUE(test::finishesInAChild([&] { return ledger.all().empty(); })) << "an endless device";
}

TEST_F(UsageLedgerTest, ExportsTheLastWeekGroupedBySpaceAndKind) {
  // Thirty days old, so it lies outside the seven-day window and must be missing from both the
  // summary and the JSON.
  ledger.recordEvent("hero_moment", "old", "old|x", 40, std::nullopt, daysBefore(30));
  ledger.recordEvent("draft_insert", "ops", "draftLen=3 insertedLen=3", std::nullopt, 0,
                     daysBefore(2));
  ledger.recordEvent("hero_moment", "ops", "ops|y", 2, std::nullopt, daysBefore(1));
  ledger.recordEvent("draft_insert", "ops", "draftLen=4 insertedLen=5", std::nullopt, 1,
                     daysBefore(1));
  ledger.recordEvent("gate_decision", std::nullopt, "lane=paste tier=1", std::nullopt, std::nullopt,
                     kNow);
  {
    // A stamp that does not parse counts as the distant past.
    appendLine(ledger.url(),
               "{\"ts\":\"yesterday\",\"kind\":\"resolve\",\"space\":\"odd\",\"detail\":\"d\"}");
  }

  const auto exportsDir = workspace.agentDir() / "exports";
  // 604800 seconds are 7 × 24 × 3600, one week.
  const auto file =
      UsageLedgerExport::exportWeek(ledger, kNow - std::chrono::seconds(604800), exportsDir, kNow);
  EXPECT_EQ(file, exportsDir / "lumo-usage-2026-07-05T09-00-00Z.txt");
  const std::string text = readFile(file).value_or("");

  // Six lines are in the ledger. The 30-day-old one and the one stamped "yesterday" drop out,
  // which leaves four events: one without a space and three under "ops".
  const std::string expected =
      "Lumo \u2014 this week's usage ledger\n"
      "4 events across 2 space(s)\n"
      "\n"
      "\u00B7 (no space): gate_decision=1\n"
      "\u00B7 ops: draft_insert=2, hero_moment=1\n"
      "\n"
      "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500 raw JSON "
      "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\n";
  ASSERT_TRUE(text::startsWith(text, expected)) << text;
  // What follows the heading has to parse as one JSON document, so nothing else may be written
  // after it.
  const Json raw = Json::parse(text.substr(expected.size()));
  ASSERT_EQ(raw.size(), 4u);
  EXPECT_EQ(raw[0]["detail"], "draftLen=3 insertedLen=3");
  // The last event was recorded without a space, and the key is left out rather than written as
  // null.
  EXPECT_FALSE(raw[3].contains("space"));
  EXPECT_FALSE(text::contains(text, "old|x"));
  EXPECT_FALSE(text::contains(text, "odd"));
  EXPECT_FALSE(text::endsWith(text, "\n"));
}

TEST_F(UsageLedgerTest, TheWindowStartsAtSinceWhateverOffsetAStampWasWrittenIn) {
  // since = 2026-06-28T09:00:00Z; stamps written by hand or by other writers may carry an offset.
  const std::vector<std::pair<std::string, bool>> stamps = {
      {"2026-06-28T09:00:00Z", true},  // the window's first instant
      {"2026-06-28T08:59:59Z", false},      {"2026-06-28T18:00:00+09:00", true},  // 09:00Z
      {"2026-06-28T17:59:59+09:00", false},  // 08:59:59Z, though its local date is later
      {"2026-06-27T21:00:00-12:00", true},   // 09:00Z next day, though its local date is earlier
      {"2026-07-05T09:00:01Z", true},        // after now: there is no upper bound
  };
  // Each stamp gets a space of its own, s0 to s5, so the summary shows one by one which stamps
  // were let in.
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    appendLine(ledger.url(), "{\"ts\":\"" + stamps[i].first +
                                 "\",\"kind\":\"resolve\",\"space\":\"s" + std::to_string(i) +
                                 "\",\"detail\":\"d\"}");
  }
  const auto file = UsageLedgerExport::exportWeek(ledger, kNow - std::chrono::seconds(604800),
                                                  workspace.agentDir() / "exports", kNow);
  const std::string text = readFile(file).value_or("");
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    // A kept stamp has exactly one event in its space and so a line ending in "resolve=1"; a
    // rejected one has no line at all.
    EXPECT_EQ(text::contains(text, "\u00B7 s" + std::to_string(i) + ": resolve=1\n"),
              stamps[i].second)
        << stamps[i].first;
  }
}

TEST_F(UsageLedgerTest, ADetailThatIsNotUtf8IsStillRecorded) {
  // 0xE9 followed by a space is not valid UTF-8. Without the replacement handler the dump would
  // throw and the event would be lost.
  ledger.recordEvent("hero_moment", "ops", "ops|caf\xe9 order", 2, std::nullopt, kNow);
  const auto events = ledger.all();
  ASSERT_EQ(events.size(), 1u);
  // The bad byte comes back as a single U+FFFD and the text around it is intact.
  EXPECT_EQ(events[0].detail, "ops|caf\uFFFD order");
}

TEST_F(UsageLedgerTest, ParallelRecordersLoseNothing) {
  const int each = test::soakRounds(25);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; `each` may be
    // shared, as it stays alive and unchanged until the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        ledger.recordEvent("card_action", "s" + std::to_string(t), "n=" + std::to_string(i),
                           std::nullopt, std::nullopt, kNow);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads with 25 rounds each should give 100 events. A lost or interleaved line would not
  // decode and would lower the count.
  EXPECT_EQ(ledger.all().size(), static_cast<std::size_t>(4 * each));
}

// A ledger of 8 MB of blank lines around one event reads that event within 64 MB of
// memory: lines are read one by one (all() reserved an event per line feed, 1.4 GB, and
// threw bad_alloc to callers that catch nothing).
TEST_F(UsageLedgerTest, BlankLinesCostNoMemoryWhenRead) {
#ifdef LUMO_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit and the sanitizer's shadow memory do not mix";
#endif
  std::filesystem::create_directories(workspace.agentDir());
  // 4 << 20 is 4,194,304 line feeds. The same run stands on both sides of the event, so a backward
  // reader has to cross one of them before it finds anything.
  const std::string blank(std::size_t{4} << 20, '\n');
  writeFileAtomically(ledger.url(), blank +
                                        "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\","
                                        "\"detail\":\"ok\"}\n" +
                                        blank);
  EXPECT_TRUE(test::holdsWithinMemory(rlim_t{64} << 20, [&] { return ledger.all().size() == 1; }));
}

// Issue 91: a ledger past the cap reads its newest events and only the bytes they stand in
// (it read every line and kept them all: 200 MB cost 830 MB).
TEST_F(UsageLedgerTest, PastTheCapReadsTheNewestEventsFromTheEnd) {
  std::filesystem::create_directories(workspace.agentDir());
  // With a cap of 100,000 this makes 150,000 events, numbered in their detail so the test can tell
  // which ones were kept.
  const std::size_t total = UsageLedger::kMaxEvents + 50'000;
  std::string bytes;
  for (std::size_t i = 0; i < total; ++i) {
    bytes += "{\"ts\":\"2026-07-05T09:00:00Z\",\"kind\":\"resolve\",\"detail\":\"" +
             std::to_string(i) + "\"}\n";
  }
  writeFileAtomically(ledger.url(), bytes);
  // The counter keeps running across reads, so only the difference belongs to this call.
  const std::size_t readBefore = personTextBytesRead();
  const auto events = ledger.all();
  const std::size_t read = personTextBytesRead() - readBefore;
  // An assertion, because front() and back() below need a vector that is not empty. The details
  // then run from 50000 to 149999: the oldest third is gone and the order is oldest first.
  ASSERT_EQ(events.size(), UsageLedger::kMaxEvents);
  EXPECT_EQ(events.front().detail, std::to_string(total - UsageLedger::kMaxEvents));
  EXPECT_EQ(events.back().detail, std::to_string(total - 1));
  // The tail the kept events stand in, and at most one chunk more.
  EXPECT_LT(read, bytes.size() * 3 / 4) << read << " of " << bytes.size();
}

// On a disk that refuses the write the event is not claimed: nullopt, and a log line says
// so (it came back as if written, with nothing logged).
TEST_F(UsageLedgerTest, AnEventTheDiskRefusesIsNotClaimed) {
  // The folder has to exist before it is made read-only, so that the refusal hits the write of the
  // ledger itself.
  std::filesystem::create_directories(workspace.agentDir());
  std::string logged;
  std::optional<UsageEvent> event;
  {
    // The inner scope limits both helpers to the one call; the checks after it run with the log
    // capture ended.
    test::ReadOnlyFolder frozen(workspace.agentDir());
    if (!frozen.active()) GTEST_SKIP() << "no way to make a folder refuse writes here";
    ScopedLogCapture capture([&](const std::string& line) { logged += line + "\n"; });
    event = ledger.recordEvent("resolve", "ops", "kept", std::nullopt, std::nullopt, kNow);
  }
  EXPECT_FALSE(event);
  EXPECT_NE(logged.find("not recorded"), std::string::npos) << logged;
  EXPECT_TRUE(ledger.all().empty());
}

TEST(UsageEventKind, RoundTripsItsRawValues) {
  // Covers every enumerator, so a row missing from the name table shows up as a failed round trip.
  for (auto kind : {UsageEventKind::briefOpen, UsageEventKind::cardAction, UsageEventKind::resolve,
                    UsageEventKind::heroMoment, UsageEventKind::draftInsert}) {
    EXPECT_EQ(usageEventKindFromRawValue(toString(kind)), kind);
  }
  EXPECT_EQ(toString(UsageEventKind::heroMoment), "hero_moment");
  // Events may carry this kind as free text, but the enumeration has no name for it.
  EXPECT_EQ(usageEventKindFromRawValue("gate_decision"), std::nullopt);
}

TEST(EditDistance, CountsEditsOfWholeCharacters) {
  struct Case {
    std::string a, b;
    std::int64_t distance;
  };
  // The unit is the character as a reader sees it. "é" as one code point equals "e" with a
  // combining accent, and the family emoji, five code points long, is replaced by "x" in one edit.
  const std::vector<Case> cases = {
      {"kitten", "sitting", 3},
      {"same text", "same text", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"caf\u00e9", "cafe\u0301", 0},                          // canonically equivalent
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "x", 1},  // one family emoji
      {"na\u00efve", "naive", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditDistance::levenshtein(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

// Long texts: a reply typed as drafted, or edited in a few places, is measured whole; any
// two texts agree with the full table.
TEST(EditDistance, LongTextsCountTheSameEditsAsTheFullTable) {
  std::string reply;
  for (int line = 0; reply.size() < 100 * 1024; ++line)
    reply += "\nline " + std::to_string(line) + " of the long reply, caf\u00e9 and all.";
  std::string edited = reply;
  // Byte 10 is the space after "of" in the first line. This and the next change replace one ASCII
  // character each and the inserted "three" adds five, which makes the expected 7. The insertion
  // comes last because the offsets are looked up in `reply` and hold only while both texts have
  // the same length.
  edited[10] = 'X';
  edited[reply.find("line", reply.size() / 2)] = 'Y';
  edited.insert(reply.rfind("line"), "three");
  std::string decomposed = reply;
  // Swaps the two-byte "é" for "e" and a combining accent. The loop ends because the replacement
  // does not contain the sequence being searched for.
  for (std::size_t at; (at = decomposed.find("\u00e9")) != std::string::npos;)
    decomposed.replace(at, 2, "e\u0301");
  // Marks one whole line past byte 50,000, from its line feed up to the next. Taking it out costs
  // one deletion per character.
  const std::size_t cut = reply.find("\nline", 50000);
  const std::size_t cutEnd = reply.find("\nline", cut + 1);
  std::string repeated;
  // 3,000 characters of "abab…". Shifted by one, the copy differs at every position, yet one
  // insertion at the front and one deletion at the end suffice.
  for (int i = 0; i < 1500; ++i) repeated += "ab";
  struct Case {
    std::string name, a, b;
    std::int64_t distance;
  };
  // In the last row nothing matches, so 2,000 characters are replaced and the other 1,000 deleted,
  // 3,000 in all.
  const std::vector<Case> cases = {
      {"a 100 KB reply as drafted", reply, reply, 0},
      {"the same, composed otherwise", reply, decomposed, 0},
      {"edited in three places", reply, edited, 7},
      {"a line taken out of the middle", reply, reply.substr(0, cut) + reply.substr(cutEnd),
       static_cast<std::int64_t>(text::characterCount(reply.substr(cut, cutEnd - cut)))},
      {"shifted by one", repeated, "b" + repeated.substr(0, repeated.size() - 1), 2},
      {"nothing shared", std::string(3000, 'a'), std::string(2000, 'b'), 3000},
  };
  for (const auto& c : cases) EXPECT_EQ(EditDistance::levenshtein(c.a, c.b), c.distance) << c.name;

  // The full table, for texts short enough to fill it.
  const auto table = [](const std::string& a, const std::string& b) {
    // Two rows are enough, since a cell depends only on its own row and the one above. The table
    // compares bytes, which equals comparing characters only because the random texts are plain
    // ASCII letters.
    std::vector<std::int64_t> previous(b.size() + 1), current(b.size() + 1);
    // Row zero turns an empty text into the first j characters of b, which takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = static_cast<std::int64_t>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
      // Column zero is the reverse case: i characters of a deleted to reach an empty text.
      current[0] = static_cast<std::int64_t>(i);
      for (std::size_t j = 1; j <= b.size(); ++j)
        current[j] = std::min({current[j - 1] + 1, previous[j] + 1,
                               previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      std::swap(previous, current);
    }
    // After the last swap the finished row is in `previous`. With an empty a the loop never ran
    // and row zero gives the length of b.
    return previous[b.size()];
  };
  // A fixed seed repeats the same texts, so a failing round can be reproduced. The unsigned
  // arithmetic wraps around by definition.
  std::uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    const auto make = [&](std::size_t length, int letters) {
      std::string s;
      for (std::size_t i = 0; i < length; ++i) s += static_cast<char>('a' + next() % letters);
      return s;
    };
    // Two to four different letters, so that even unrelated texts share many matches and the
    // cheapest path is not obvious.
    const int letters = 2 + round % 3;
    const std::string a = make(next() % 120, letters);
    // Half the rounds a near copy, so the narrow bands are the ones that answer.
    std::string b = a;
    if (round % 2 == 0) {
      // Up to five replacements. The check for an empty text also prevents a remainder by zero in
      // the index.
      for (int edits = static_cast<int>(next() % 6); edits > 0 && !b.empty(); --edits)
        b[next() % b.size()] = static_cast<char>('a' + next() % letters);
      // The + 1 allows an insertion at the very end and keeps the divisor above zero when b is
      // empty.
      if (next() % 2) b.insert(next() % (b.size() + 1), make(next() % 40, letters));
    } else {
      b = make(next() % 120, letters);
    }
    // Stops at the first disagreement and prints both texts, which are short enough to work
    // through by hand.
    ASSERT_EQ(EditDistance::levenshtein(a, b), table(a, b)) << a << " / " << b;
  }
}

}  // namespace
}  // namespace lumo
