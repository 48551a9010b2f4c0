#include "kit/memory/ResolutionLedger.hpp"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "kit/base/test/CoarseTicks.hpp"
#include "kit/base/test/FatStamps.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/memory/LedgerFile.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace lumo {
namespace {

using Status = CommitmentResolution::Status;
using test::slurp;
using test::TempFolder;
using test::writeFixture;

struct ResolutionLedgerTest : test::LedgerTest<ResolutionLedger> {
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& r : ledger.all()) out.push_back(r.key);
    return out;
  }
};

TEST(Resolutions, HidingRuleFollowsTheLatestRecordInListOrder) {
  const std::string key = "acme|send the quote";
  auto record = [&](Status s, std::optional<std::string> until = std::nullopt,
                    std::string k = "acme|send the quote") {
    return CommitmentResolution{std::move(k), s, std::move(until), "2026-07-10T09:00:00Z"};
  };
  struct Case {
    const char* name;
    std::vector<CommitmentResolution> list;
    std::string today;
    bool hidden;
  };
  const std::vector<Case> cases = {
      {"no record", {}, "2026-07-05", false},
      {"another key only", {record(Status::done, {}, "acme|other")}, "2026-07-05", false},
      {"done hides even before its at", {record(Status::done)}, "2026-07-05", true},
      {"dismissed hides", {record(Status::dismissed, "2026-01-01")}, "2026-07-05", true},
      {"snooze without until never hides", {record(Status::snoozed)}, "2026-07-05", false},
      {"snooze hides the day before until",
       {record(Status::snoozed, "2026-07-01")},
       "2026-06-30",
       true},
      {"snooze shows on its until day",
       {record(Status::snoozed, "2026-07-01")},
       "2026-07-01",
       false},
      {"snooze shows after its until day",
       {record(Status::snoozed, "2026-07-01")},
       "2026-07-02",
       false},
      {"later snooze overrides done",
       {record(Status::done), record(Status::snoozed, "2026-08-01")},
       "2026-08-01",
       false},
      {"later done overrides snooze",
       {record(Status::snoozed, "2026-08-01"), record(Status::done)},
       "2026-09-01",
       true},
      {"composed and decomposed accents are one key",
       {record(Status::done, {}, "acme|caf\u00e9")},
       "2026-07-05",
       true},
  };
  for (const auto& c : cases) {
    const std::string asked = std::string(c.name).starts_with("composed") ? "acme|cafe\u0301" : key;
    EXPECT_EQ(Resolutions::isHidden(c.list, asked, c.today), c.hidden) << c.name;
    EXPECT_EQ(ResolutionIndex(c.list).isHidden(asked, c.today), c.hidden) << c.name;
  }
}

TEST(Resolutions, IndexFindsTheLatestVerdictOfEquivalentSpellings) {
  const std::vector<CommitmentResolution> list = {
      {"acme|cafe\u0301", Status::done, std::nullopt, "t1"},
      {"acme|x", Status::done, std::nullopt, "t2"},
      {"acme|caf\u00e9", Status::snoozed, "2026-08-01", "t3"},
      {"acme|caf\xE9", Status::dismissed, std::nullopt, "t4"},  // broken bytes: its own key
  };
  const ResolutionIndex index(list);
  struct Case {
    std::string key;
    const char* at;  // of the latest verdict, or none
  };
  const std::vector<Case> cases = {{"acme|cafe\u0301", "t3"}, {"acme|caf\u00e9", "t3"},
                                   {"acme|x", "t2"},          {"acme|caf\xE9", "t4"},
                                   {"acme|cafe", nullptr},    {"acme|X", nullptr}};
  for (const auto& c : cases) {
    const auto* found = index.latest(c.key);
    EXPECT_EQ(found ? found->at : "none", c.at ? c.at : "none") << c.key;
  }
}

// A ledger's worth of keys, many given again later: every key finds the last verdict a
// scan of the list finds, and keys never given find none.
TEST(Resolutions, IndexOfManyKeysAnswersAsTheListDoes) {
  std::vector<CommitmentResolution> list;
  for (int i = 0; i < 3000; ++i) {
    const int n = i < 2000 ? i : (i * 7) % 2000;  // the last thousand repeat earlier keys
    list.push_back({"space-" + std::to_string(n % 13) + "|item " + std::to_string(n),
                    i % 3 ? Status::done : Status::snoozed,
                    i % 2 ? std::optional<std::string>("2026-07-20") : std::nullopt,
                    "t" + std::to_string(i)});
  }
  const ResolutionIndex index(list);
  for (int n = 0; n < 2100; ++n) {
    const auto key = "space-" + std::to_string(n % 13) + "|item " + std::to_string(n);
    const CommitmentResolution* last = nullptr;
    for (const auto& r : list)
      if (r.key == key) last = &r;
    ASSERT_EQ(index.latest(key), last) << key;
    EXPECT_EQ(index.isHidden(key, "2026-07-16"), Resolutions::isHidden(list, key, "2026-07-16"))
        << key;
  }
  EXPECT_EQ(ResolutionIndex({}).latest("a|b"), nullptr);
}

TEST(Resolutions, CompactKeepsEachKeysLatestInOrderOfLastOccurrence) {
  auto r = [](std::string key, std::string at) {
    return CommitmentResolution{std::move(key), Status::done, std::nullopt, std::move(at)};
  };
  const auto compacted =
      Resolutions::compact({r("a|1", "t1"), r("b|1", "t2"), r("a|1", "t3"), r("c|1", "t4")});
  ASSERT_EQ(compacted.size(), 3u);
  EXPECT_EQ(compacted[0], r("b|1", "t2"));
  EXPECT_EQ(compacted[1], r("a|1", "t3"));
  EXPECT_EQ(compacted[2], r("c|1", "t4"));
}

TEST(Resolutions, CompactCountsEquivalentSpellingsAsOneKey) {
  auto r = [](std::string key, std::string at) {
    return CommitmentResolution{std::move(key), Status::done, std::nullopt, std::move(at)};
  };
  // Composed and decomposed "é" are one key; a broken sequence is only its own bytes, and
  // an ASCII key stays apart from both.
  const std::vector<CommitmentResolution> list = {r("a|caf\u00e9", "t1"), r("a|cafe", "t2"),
                                                  r("a|caf\xff", "t3"),   r("a|cafe\u0301", "t4"),
                                                  r("a|caf\xfe", "t5"),   r("a|cafe", "t6")};
  const auto compacted = Resolutions::compact(list);
  EXPECT_EQ(compacted,
            (std::vector<CommitmentResolution>{r("a|caf\xff", "t3"), r("a|cafe\u0301", "t4"),
                                               r("a|caf\xfe", "t5"), r("a|cafe", "t6")}));
}

TEST_F(ResolutionLedgerTest, KeysAreVerbatimAndUndoBringsBackTheEarlierVerdict) {
  ledger.resolve(" acme", "pay | invoice ", Status::done, std::nullopt, "2026-07-01T10:00:00Z");
  ledger.resolve(" acme", "pay | invoice ", Status::snoozed, "2026-07-10", "2026-07-02T10:00:00Z");
  EXPECT_EQ(keys(), (std::vector<std::string>{" acme|pay | invoice ", " acme|pay | invoice "}));

  EXPECT_FALSE(ledger.isHidden(" acme", "pay | invoice ", "2026-07-10"));
  EXPECT_TRUE(ledger.isHidden(" acme", "pay | invoice ", "2026-07-09"));
  ledger.undoLast(" acme|pay | invoice ");
  EXPECT_TRUE(ledger.isHidden(" acme", "pay | invoice ", "2026-07-10"));
  ASSERT_EQ(ledger.all().size(), 1u);
  EXPECT_EQ(ledger.all()[0].status, Status::done);
}

TEST_F(ResolutionLedgerTest, UndoOfAnUnknownKeyStillWritesTheFile) {
  ledger.undoLast("acme|nothing");
  EXPECT_EQ(slurp(ledger.url()), "[]");
}

TEST_F(ResolutionLedgerTest, FileIsSortedKeyJsonWithoutAbsentUntil) {
  ledger.resolve("acme", "ship v1", Status::dismissed, std::nullopt, "2026-07-01T10:00:00Z");
  const std::string bytes = slurp(ledger.url());
  EXPECT_EQ(bytes.find("until"), std::string::npos) << bytes;
  EXPECT_LT(bytes.find("\"at\""), bytes.find("\"key\"")) << bytes;
  EXPECT_LT(bytes.find("\"key\""), bytes.find("\"status\"")) << bytes;
  EXPECT_NE(bytes.find("\"dismissed\""), std::string::npos) << bytes;
}

TEST_F(ResolutionLedgerTest, TheWriteOfRecord501CompactsToOnePerKey) {
  // 250 keys resolved twice each (done, then snoozed), then one more: 501 records.
  Json file = Json::array();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 250; ++i) {
      file.push_back(CommitmentResolution{
          "s|item " + std::to_string(i), round == 0 ? Status::done : Status::snoozed,
          round == 0 ? std::nullopt : std::optional<std::string>("2026-09-01"), "t"});
    }
  }
  writeFixture(ledger.url(), file.dump());
  ledger.undoLast("s|no such key");
  EXPECT_EQ(ledger.all().size(), 500u) << "500 records are written as they are";
  ledger.resolve("s", "item 0", Status::dismissed, std::nullopt, "t");
  const auto all = ledger.all();
  ASSERT_EQ(all.size(), 250u);
  EXPECT_EQ(all.back().key, "s|item 0");
  EXPECT_EQ(all.back().status, Status::dismissed);

  // Compaction dropped the older verdicts: undoing the only one left shows the item.
  ledger.undoLast("s|item 1");
  EXPECT_FALSE(ledger.isHidden("s", "item 1", "2026-07-01"));
}

TEST_F(ResolutionLedgerTest, SpaceOperationsMatchTheWholeIdBeforeTheBar) {
  ledger.resolve("acme", "a|b", Status::done, std::nullopt, "t1");
  ledger.resolve("acme-old", "x", Status::done, std::nullopt, "t2");
  ledger.resolve("beta", "y", Status::done, std::nullopt, "t3");
  ledger.resolve("acme", "z", Status::snoozed, "2026-08-01", "t4");

  EXPECT_EQ(ledger.rekey("acme", "zeta"), 2);
  EXPECT_EQ(keys(), (std::vector<std::string>{"zeta|a|b", "acme-old|x", "beta|y", "zeta|z"}));
  EXPECT_EQ(ledger.all()[3].until, std::optional<std::string>("2026-08-01"));

  EXPECT_EQ(ledger.migrate("z", "zeta", "beta"), 1);
  EXPECT_EQ(ledger.rekeyDescription("beta", "y", "why"), 1);
  EXPECT_EQ(keys(), (std::vector<std::string>{"zeta|a|b", "acme-old|x", "beta|why", "beta|z"}));

  EXPECT_EQ(ledger.remove("zeta"), 1);
  EXPECT_EQ(ledger.remove("acme"), 0);
  EXPECT_EQ(keys(), (std::vector<std::string>{"acme-old|x", "beta|why", "beta|z"}));
}

TEST_F(ResolutionLedgerTest, OperationsThatChangeNothingLeaveTheFileAlone) {
  EXPECT_EQ(ledger.remove("acme"), 0);
  EXPECT_EQ(ledger.rekey("acme", "beta"), 0);
  EXPECT_EQ(ledger.migrate("d", "acme", "beta"), 0);
  EXPECT_FALSE(std::filesystem::exists(ledger.url()));

  ledger.resolve("acme", "d", Status::done, std::nullopt, "t");
  const auto before = std::filesystem::last_write_time(ledger.url());
  const std::string bytes = slurp(ledger.url());
  EXPECT_EQ(ledger.rekeyDescription("acme", "other", "new"), 0);
  EXPECT_EQ(ledger.remove("beta"), 0);
  EXPECT_EQ(slurp(ledger.url()), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(ledger.url()), before);
}

TEST_F(ResolutionLedgerTest, EquivalentSpellingsOfASpaceAreOneSpace) {
  ledger.resolve("caf\u00e9", "x", Status::done, std::nullopt, "t");
  EXPECT_TRUE(ledger.isHidden("cafe\u0301", "x", "2026-07-01"));
  EXPECT_EQ(ledger.remove("cafe\u0301"), 1);
}

TEST_F(ResolutionLedgerTest, SpaceIdsHoldingABarAreRefused) {
  ledger.resolve("a|b", "c", Status::done, std::nullopt, "t");
  EXPECT_FALSE(std::filesystem::exists(ledger.url()));
  ledger.resolve("a", "c", Status::done, std::nullopt, "t");
  EXPECT_EQ(ledger.rekey("a", "x|y"), 0);
  EXPECT_EQ(ledger.migrate("c", "a", "x|y"), 0);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a|c"}));
}

TEST_F(ResolutionLedgerTest, UndecodableFileReadsEmptyAndIsSetAsideBeforeAWrite) {
  const std::vector<std::string> damaged = {
      R"([{"key": "acme|x", "status": "finished", "at": "t"}])",  // unknown status
      R"([{"key": "acme|x", "status": "done"}])",                 // no at
      R"([{"key": "acme|x", "status": "done", "at": "t", "until": 5}])",
      R"({"key": "acme|x"})",
      "[{\"key\": ",
      "",
  };
  for (const auto& bytes : damaged) {
    TempFolder scratch;
    Workspace ws(scratch.path());
    ResolutionLedger l(ws);
    writeFixture(l.url(), bytes);
    EXPECT_TRUE(l.all().empty()) << bytes;
    EXPECT_FALSE(l.isHidden("acme", "x", "2026-07-01")) << bytes;
    EXPECT_EQ(l.remove("acme"), 0) << bytes;
    EXPECT_EQ(slurp(l.url()), bytes) << "a change without a write leaves the file";

    l.resolve("acme", "y", Status::done, std::nullopt, "t");
    ASSERT_EQ(l.all().size(), 1u) << bytes;
    EXPECT_EQ(test::countFilesNamed(ws.agentDir(), "commitment-resolutions.json.corrupt-"), 1)
        << bytes;
    for (const auto& entry : std::filesystem::directory_iterator(ws.agentDir())) {
      if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
        EXPECT_EQ(slurp(entry.path()), bytes);
      }
    }
  }
}

// The ledger's own decoder against the document path on what a file may hold: the same
// records (the last of repeated keys decides, a null until is absent, other keys are
// skipped whatever they hold) and the same refusals (a record's mistyped or missing field,
// an unknown status, malformed JSON, invalid UTF-8, nesting past the limit).
TEST(ResolutionList, DecodesAsTheDocumentDoes) {
  const std::string record = R"({"key": "a|x", "status": "done", "at": "t"})";
  std::vector<std::string> cases = {
      "[]",
      " \r\n[ " + record + " ,\t" + record + " ]\n",
      "\xEF\xBB\xBF[" + record + "]",
      R"([{"key": "a|x", "status": "snoozed", "until": "2026-07-20", "at": "t"},
          {"key": "a|y", "status": "snoozed", "until": null, "at": "t"},
          {"key": "a|z", "status": "dismissed", "at": "t", "note": [1, {"key": 5}], "x": {}}])",
      R"([{"key": "a|x", "key": "a|y", "status": "done", "at": "t"}])",
      R"([{"key": 5, "key": "a|y", "status": "done", "at": "t"}])",
      R"([{"key": "a|y", "key": 5, "status": "done", "at": "t"}])",
      R"([{"key": "a|y", "key": null, "status": "done", "at": "t"}])",
      R"([{"key": "a|y", "status": "done", "status": "finished", "at": "t"}])",
      R"([{"key": "a|y", "status": "finished", "status": "done", "at": "t"}])",
      R"([{"key": "a|y", "status": "done", "until": 5, "until": "2026-07-20", "at": "t"}])",
      R"([{"key": "a|y", "status": "done", "until": "2026-07-20", "until": [], "at": "t"}])",
      R"([{"key": "a|y", "status": "done", "until": {}, "at": "t"}])",
      R"([{"key": {"key": "a|y"}, "status": "done", "at": "t"}])",
      R"([{"key": "a|y", "status": "Done", "at": "t"}])",
      R"([{"key": "a|y", "status": "done", "at": 1}])",
      R"([{"key": "a|y", "status": true, "at": "t"}])",
      R"([{"key": "caf\u00e9|\"quoted\" \/ \ud83d\ude00", "status": "done", "at": "t"}])",
      R"([{"key": "", "status": "done", "at": ""}])",
      R"([{"key": "a|y", "status": "done"}])",
      R"([{"status": "done", "at": "t"}])",
      "[{}]",
      "[" + record + ", null]",
      "[" + record + ", [" + record + "]]",
      "[[" + record + "]]",
      "{\"list\": [" + record + "]}",
      "[" + record + ", 5]",
      "5",
      "null",
      "\"text\"",
      "",
      " \n",
      "[" + record,
      "[" + record + "] trailing",
      "[" + record + ",]",
      "[{\"key\": \"a|\xC3\", \"status\": \"done\", \"at\": \"t\"}]",
      R"([{"key": "a|\ud800", "status": "done", "at": "t"}])",
      R"([{"key": "a|y", "status": "done", "at": "t", "n": 1e400}])",
      R"([{"key": "a|y", "status": "done", "at": "t", "n": 18446744073709551616}])",
  };
  for (const int depth : {62, 63, 64, 70}) {
    cases.push_back("[{\"key\": \"a|y\", \"status\": \"done\", \"at\": \"t\", \"n\": " +
                    std::string(depth, '[') + std::string(depth, ']') + "}]");
  }
  cases.push_back("[{\"key\": \"" + std::string(70, '[') +
                  "\", \"status\": \"done\", \"at\": \"t\"}]");
  std::vector<CommitmentResolution> many;
  for (int i = 0; i < 600; ++i) {
    many.push_back({"client-" + std::to_string(i % 7) + "|the deck " + std::to_string(i),
                    i % 3 == 0   ? Status::snoozed
                    : i % 3 == 1 ? Status::done
                                 : Status::dismissed,
                    i % 2 ? std::optional<std::string>("2026-07-" + std::to_string(10 + i % 19))
                          : std::nullopt,
                    "2026-07-01T10:00:00Z"});
  }
  Json array = Json::array();
  for (const auto& r : many) array.push_back(r);
  cases.push_back(toPrettyJson(array));
  cases.push_back(toCompactJson(array));
  for (const auto& bytes : cases) {
    const auto expected = LedgerFile::decodeAsDocument<CommitmentResolution>(bytes);
    const auto decoded = decodeResolutionList(bytes);
    ASSERT_EQ(decoded.has_value(), expected.has_value()) << bytes;
    if (expected) {
      EXPECT_EQ(*decoded, *expected) << bytes;
    }
  }
  EXPECT_EQ(*decodeResolutionList(cases.back()), many);
  // What the reference itself gives for the repeated keys, so the two cannot agree on a
  // wrong answer.
  EXPECT_EQ(decodeResolutionList(cases[4])->front().key, "a|y");
  EXPECT_FALSE(decodeResolutionList(cases[6]));
  EXPECT_EQ(decodeResolutionList(cases[9])->front().status, Status::done);
  EXPECT_EQ(decodeResolutionList(cases[10])->front().until, "2026-07-20");
  EXPECT_EQ(decodeResolutionList(cases[3])->at(1).until, std::nullopt);
}

// The read the day card makes goes through the decoder, and one the ledger wrote reads back
// whole; a file the document path refuses (its closing bracket cut off) reads record by
// record, every whole record kept (issue 91: it read as empty).
TEST_F(ResolutionLedgerTest, TheReadGivesWhatTheDocumentPathGives) {
  for (int i = 0; i < 12; ++i) {
    ledger.resolve("acme", "item " + std::to_string(i), i % 2 ? Status::done : Status::snoozed,
                   i % 2 ? std::nullopt : std::optional<std::string>("2026-07-20"), "t");
  }
  const auto bytes = slurp(ledger.url());
  EXPECT_EQ(ledger.all(), LedgerFile::decodeAsDocument<CommitmentResolution>(bytes).value());
  EXPECT_EQ(ledger.all().size(), 12u);
  writeFixture(ledger.url(), bytes.substr(0, bytes.size() - 1));
  EXPECT_FALSE(
      LedgerFile::decodeAsDocument<CommitmentResolution>(bytes.substr(0, bytes.size() - 1)));
  EXPECT_EQ(ledger.all().size(), 12u);
}

TEST_F(ResolutionLedgerTest, UnknownKeysAreDroppedAtTheNextWrite) {
  writeFixture(ledger.url(), R"([{"key": "a|x", "status": "done", "at": "t", "note": "old"}])");
  ASSERT_EQ(ledger.all().size(), 1u);
  ledger.resolve("a", "y", Status::done, std::nullopt, "t");
  EXPECT_EQ(slurp(ledger.url()).find("note"), std::string::npos);
  EXPECT_EQ(keys(), (std::vector<std::string>{"a|x", "a|y"}));
}

TEST_F(ResolutionLedgerTest, ProcessesResolvingAtOnceLoseNothing) {
  constexpr int kProcesses = 4;
  const int kEach = test::soakRounds(25);
  EXPECT_TRUE(test::holdsInChildren(kProcesses, [&](int p) {
    for (int i = 0; i < kEach; ++i) {
      ledger.resolve("p" + std::to_string(p), std::to_string(i), Status::done, std::nullopt, "t");
    }
    return true;
  }));
  EXPECT_EQ(ledger.all().size(), static_cast<std::size_t>(kProcesses * kEach));
}

// The file as a whole write of its records prints it.
std::string wholeWriteOf(const std::vector<CommitmentResolution>& records) {
  Json array = Json::array();
  for (const auto& r : records) array.push_back(r);
  return toPrettyJson(array);
}

std::uint64_t inodeOf(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(ResolutionLedgerTest, AVerdictIsAppendedInPlaceAsAWholeWritePrintsIt) {
  ledger.resolve("acme", "first", Status::done, std::nullopt, "t0");  // a new file: written whole
  const auto inode = inodeOf(ledger.url());
  ledger.resolve("acme", "caf\u00e9 \"quoted\"\nline", Status::snoozed, "2026-08-01", "t1");
  ledger.resolve("blue", "first", Status::dismissed, std::nullopt, "t2");
  EXPECT_EQ(inodeOf(ledger.url()), inode) << "appended, not replaced";
  ASSERT_EQ(ledger.all().size(), 3u);
  EXPECT_EQ(slurp(ledger.url()), wholeWriteOf(ledger.all()));

  // A file a whole write would not print so (another layout, an unknown field, a damaged
  // record) is written whole, as before.
  for (const std::string fixture :
       {R"([{"at":"t","key":"a|x","status":"done"}])",
        R"([{"at": "t", "key": "a|x", "note": "old", "status": "done"}])",
        "[\n  {\n    \"at\": \"t\",\n    \"key\": \"a|x\",\n    \"status\": \"gone\"\n  }\n]", "[]",
        ""}) {
    writeFixture(ledger.url(), fixture);
    ledger.resolve("a", "y", Status::done, std::nullopt, "t");
    EXPECT_EQ(slurp(ledger.url()), wholeWriteOf(ledger.all())) << fixture;
    EXPECT_EQ(ledger.all().back().key, "a|y") << fixture;
  }
}

TEST_F(ResolutionLedgerTest, CompactionWaitsUntilHalfTheRecordsAreStale) {
  struct Case {
    int keys, rounds;         // each key resolved once a round
    std::size_t compactedAt;  // the write that compacts (0: none), counted from 1
  };
  const std::vector<Case> cases = {
      {250, 3, 501},  // few keys: the 501st record, as ever
      {400, 2, 0},    // 800 records of 400 keys: not yet half stale
      {400, 3, 801},  // the 801st record makes more than half stale
      {600, 1, 0},    // every key distinct: nothing to compact, never a rewrite
  };
  for (const auto& c : cases) {
    std::filesystem::remove(ledger.url());
    std::size_t written = 0, compactedAt = 0;
    std::uint64_t inode = 0;
    for (int round = 0; round < c.rounds; ++round) {
      for (int k = 0; k < c.keys; ++k) {
        ledger.resolve("s", "item " + std::to_string(k), Status::done, std::nullopt,
                       "r" + std::to_string(round));
        ++written;
        const auto now = inodeOf(ledger.url());
        if (written > 1 && now != inode && compactedAt == 0) compactedAt = written;
        inode = now;
      }
    }
    EXPECT_EQ(compactedAt, c.compactedAt) << c.keys << " keys, " << c.rounds << " rounds";
    const auto all = ledger.all();
    EXPECT_EQ(slurp(ledger.url()), wholeWriteOf(all));
    // Whatever was compacted, each key's latest verdict is its last one.
    const ResolutionIndex index(all);
    for (int k = 0; k < c.keys; ++k) {
      const auto* latest = index.latest("s|item " + std::to_string(k));
      ASSERT_NE(latest, nullptr);
      EXPECT_EQ(latest->at, "r" + std::to_string(c.rounds - 1));
    }
  }
}

// Follows the ledger as a reader that keeps what it read: the records equal a whole read's
// after every step, and an append decodes only the appended bytes.
struct Follower {
  explicit Follower(const ResolutionLedger& l) : ledger(l) {}
  const ResolutionLedger& ledger;
  LedgerPlace place;
  std::vector<CommitmentResolution> records;
  LedgerFollow::Kind last{};
  std::uint64_t decoded = 0;

  void follow() {
    const auto before = ResolutionLedger::followedBytes();
    auto found = ledger.follow(place);
    decoded = ResolutionLedger::followedBytes() - before;
    last = found.kind;
    if (found.kind == LedgerFollow::Kind::whole) records = std::move(found.records);
    if (found.kind == LedgerFollow::Kind::appended)
      records.insert(records.end(), found.records.begin(), found.records.end());
    place = found.place;
  }
};

TEST_F(ResolutionLedgerTest, AFollowDecodesOnlyWhatWasAppendedSinceItsPlace) {
  using Kind = LedgerFollow::Kind;
  Follower reader{ledger};
  const auto resolveIn = [&](const std::string& space, int n) {
    ledger.resolve(space, "item " + std::to_string(n), Status::done, std::nullopt, "t");
  };
  // not soaked: one writer at a time, in another process only to be another process.
  const auto inAnotherProcess = [&](const std::function<void()>& body) {
    ASSERT_TRUE(test::holdsInChildren(1, [&](int) {
      body();
      return true;
    }));
  };
  std::string cutRecord;  // what a torn append left
  struct Step {
    std::string name;
    std::function<void()> change;
    Kind kind;
    bool onlyTheNewBytes = false;
  };
  const std::vector<Step> steps = {
      {"no file", [] {}, Kind::whole},
      {"at rest", [] {}, Kind::unchanged},
      {"first verdict", [&] { resolveIn("acme", 0); }, Kind::whole},
      {"a verdict", [&] { resolveIn("acme", 1); }, Kind::appended, true},
      {"three verdicts",
       [&] {
         for (int i = 2; i < 5; ++i) resolveIn("blue", i);
       },
       Kind::appended, true},
      {"a verdict by another process", [&] { inAnotherProcess([&] { resolveIn("acme", 5); }); },
       Kind::appended, true},
      {"a torn append",
       [&] {
         // A writer cut mid-record: the old tail gone, half the new record there.
         std::string bytes = slurp(ledger.url());
         cutRecord = ",\n  {\n    \"at\": \"t\",\n    \"key\": \"acme|cut";
         writeFixture(ledger.url(), bytes.substr(0, bytes.size() - 2) + cutRecord);
       },
       Kind::unchanged},
      {"the torn append completed",
       [&] {
         std::string bytes = slurp(ledger.url());
         writeFixture(ledger.url(), bytes + "\",\n    \"status\": \"done\"\n  }\n]");
       },
       Kind::appended, true},
      {"an undo (rewritten whole)", [&] { ledger.undoLast("acme|item 0"); }, Kind::whole},
      {"a verdict after the undo", [&] { resolveIn("acme", 6); }, Kind::appended, true},
      {"a compaction by another process",
       [&] {
         inAnotherProcess([&] {
           for (int i = 0; i < 520; ++i) resolveIn("blue", i % 20);
         });
       },
       Kind::whole},
      {"a verdict after the compaction", [&] { resolveIn("blue", 99); }, Kind::appended, true},
      {"the file removed", [&] { std::filesystem::remove(ledger.url()); }, Kind::whole},
  };
  for (const auto& step : steps) {
    const auto size = [&]() -> std::uint64_t {
      std::error_code ec;
      const auto n = std::filesystem::file_size(ledger.url(), ec);
      return ec ? 0 : n;
    };
    const auto readTo = reader.place.end;
    step.change();
    reader.follow();
    EXPECT_EQ(reader.last, step.kind) << step.name;
    if (step.kind != Kind::unchanged) {
      EXPECT_EQ(reader.records, ledger.all()) << step.name;
    } else {
      EXPECT_EQ(reader.decoded, 0u) << step.name;
    }
    // What follows the last record read (the new records and the array's end), nothing before.
    if (step.onlyTheNewBytes) {
      EXPECT_EQ(reader.decoded, size() - readTo) << step.name;
    }
  }
}

// A reader follows without the lock while another process appends: each follow holds the
// verdicts in the order written, never a record cut by a write in progress, and the last
// one all of them.
TEST_F(ResolutionLedgerTest, AFollowWhileItIsWrittenNeverTakesHalfARecord) {
  const int kVerdicts = test::soakRounds(150);  // each its own key: nothing compacts
  ledger.resolve("w", "0", Status::done, std::nullopt, "t");
  Follower reader(ledger);
  reader.follow();
  test::Children writer(1, [&](int) {
    for (int i = 1; i <= kVerdicts; ++i)
      ledger.resolve("w", std::to_string(i), Status::done, std::nullopt, "t");
    return true;
  });
  const auto total = static_cast<std::size_t>(kVerdicts) + 1;
  for (long spins = 0; reader.records.size() < total && spins < 5'000'000; ++spins) {
    const std::size_t had = reader.records.size();
    reader.follow();
    ASSERT_GE(reader.records.size(), had);
    for (std::size_t i = had; i < reader.records.size(); ++i)
      ASSERT_EQ(reader.records[i].key, "w|" + std::to_string(i));
  }
  EXPECT_TRUE(writer.succeeded());
  reader.follow();
  EXPECT_EQ(reader.records, ledger.all());
  EXPECT_EQ(reader.records.size(), total);
}

TEST_F(ResolutionLedgerTest, ProcessesAppendingAndCompactingAtOnceKeepEachKeysLatest) {
  // 4 processes, 30 keys each, 5 rounds (or more for a soak): 600 records of 120 keys, so
  // writes compact while others append.
  constexpr int kProcesses = 4, kKeys = 30;
  const int kRounds = test::soakRounds(5);
  EXPECT_TRUE(test::holdsInChildren(kProcesses, [&](int p) {
    for (int round = 0; round < kRounds; ++round)
      for (int k = 0; k < kKeys; ++k)
        ledger.resolve("p" + std::to_string(p), std::to_string(k), Status::done, std::nullopt,
                       "r" + std::to_string(round));
    return true;
  }));
  const auto all = ledger.all();
  EXPECT_EQ(slurp(ledger.url()), wholeWriteOf(all));
  const ResolutionIndex index(all);
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      const auto* latest = index.latest("p" + std::to_string(p) + "|" + std::to_string(k));
      ASSERT_NE(latest, nullptr) << p << " " << k;
      EXPECT_EQ(latest->at, "r" + std::to_string(kRounds - 1)) << p << " " << k;
    }
  }
}

// Once the ledger's version is past its disk's tick, a follower's check is a stat: on a
// disk of nanosecond times (ext4, tmpfs) that is milliseconds after the write, and a check
// digests the ledger's bytes only within it and once to settle. Where the tick is unknown
// (two seconds) or times blur (FAT), a check within them still reads the bytes. On every
// disk a same-size edit in place afterwards still shows.
TEST(LedgerFollower, PastItsDisksTickACheckIsAStatAndAnEditStillShows) {
  struct Row {
    std::string name;
    std::filesystem::path base;                    // where the workspace is made
    unsigned long magic;                           // the file system the row is about (statfs)
    std::function<std::shared_ptr<void>()> times;  // a stand-in for other times, if any
    bool settles;                                  // whether a check after a few ticks is a stat
  };
  const auto none = [] { return std::shared_ptr<void>(); };
  const std::vector<Row> rows = {
      {"ext4", std::filesystem::temp_directory_path(), 0xEF53, none, true},
      {"tmpfs", "/dev/shm", 0x01021994, none, true},
      {"a disk of unknown tick, on ext4", std::filesystem::temp_directory_path(), 0xEF53,
       [] { return std::make_shared<test::CoarseTicks>(); }, false},
      {"FAT's times, on ext4", std::filesystem::temp_directory_path(), 0xEF53,
       [] { return std::make_shared<test::FatStamps>(); }, false},
  };
  for (const auto& row : rows) {
    struct statfs fs {};
    if (::statfs(row.base.c_str(), &fs) != 0 ||
        (static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul) != row.magic) {
      std::printf("%s: %s is not that file system here, row skipped\n", row.name.c_str(),
                  row.base.c_str());
      continue;
    }
    std::string pattern = (row.base / "lumo-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << row.name;
    const std::unique_ptr<const char, void (*)(const char*)> removed(
        pattern.c_str(), [](const char* p) { std::filesystem::remove_all(p); });
    const Workspace workspace{std::filesystem::path(pattern)};
    const ResolutionLedger ledger(workspace);
    Json array = Json::array();
    for (int i = 0; i < 3000; ++i)
      array.push_back(CommitmentResolution{"acme|item " + std::to_string(i), Status::done,
                                           std::nullopt, "2026-07-16T10:00:00Z"});
    test::writeFixture(ledger.url(), toPrettyJson(array));
    const auto times = row.times();
    LedgerFollower follower;
    ASSERT_EQ(follower.follow(ledger).records.size(), 3000u) << row.name;
    ledger.resolve("acme", "item 3000", Status::done, std::nullopt, "2026-07-16T10:01:00Z");
    ASSERT_EQ(follower.follow(ledger).kind, LedgerFollow::Kind::appended) << row.name;
    const auto stamp = FileStamp::of(ledger.url());
    ASSERT_TRUE(stamp) << row.name;
    // A few of the fine disk's ticks: well within the coarse ones.
    std::this_thread::sleep_for(stamp->tickOf(ledger.url()) < std::chrono::milliseconds(100)
                                    ? stamp->tickOf(ledger.url()) * 3
                                    : std::chrono::milliseconds(100));
    EXPECT_EQ(follower.follow(ledger).kind, LedgerFollow::Kind::unchanged) << row.name;
    const auto digested = FileVersion::digestedBytes();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(follower.follow(ledger).kind, LedgerFollow::Kind::unchanged) << row.name;
    const auto read = FileVersion::digestedBytes() - digested;
    if (row.settles) {
      EXPECT_EQ(read, 0u) << row.name << ": past the tick a check is a stat";
    } else {
      EXPECT_GE(read, 3 * stamp->size) << row.name << ": within the tick the bytes tell";
    }
    // The same size, in place: the last verdict's key changed.
    auto bytes = test::slurp(ledger.url());
    const auto at = bytes.rfind("item 3000");
    ASSERT_NE(at, std::string::npos) << row.name;
    bytes.replace(at, 9, "item 3001");
    std::ofstream(ledger.url(), std::ios::in | std::ios::out | std::ios::binary) << bytes;
    EXPECT_EQ(follower.follow(ledger).kind, LedgerFollow::Kind::whole) << row.name;
  }
}

}  // namespace
}  // namespace lumo
