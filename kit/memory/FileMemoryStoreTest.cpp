/*
 * Tests the file store against real files in a temporary workspace. Most tests write through the
 * store or plant raw bytes with writeFixture, then check both what the store reads back and what
 * lies in the folder: set-aside copies, leftover temporary files and lock files. Later ones cover
 * decoded lists kept between reads, edits that file stamps do not reveal, failed saves, special
 * files and writers racing in several threads and processes. The pending store is tested alongside
 * where it must treat damage and edits the same way.
 */
#include "kit/memory/FileMemoryStore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "kit/base/Error.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/FatStamps.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/StampSource.hpp"
#include "kit/base/test/Watchdog.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/test/StoreRaces.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::commitment;
using test::countFilesNamed;
using test::slurp;
using test::writeFixture;

// The expected paths are spelled out here rather than taken from fileFor, so a change in the
// store's layout makes these tests fail.
struct FileMemoryStoreTest : test::TempWorkspace {
  FileMemoryStore store{workspace};

  fs::path spaceFile(const std::string& id) {
    return workspace.spacesDir() / id / "commitments.json";
  }
  fs::path globalFile() { return workspace.agentDir() / "commitments.json"; }
};

TEST_F(FileMemoryStoreTest, AddCreatesTheScopeFileAndAppendsInOrder) {
  // Adding an empty list must leave no trace, not even the spaces folder.
  store.addCommitments("acme", {});
  EXPECT_FALSE(fs::exists(workspace.spacesDir()));

  store.addCommitments("acme", {commitment("one"), commitment("two")});
  // Equal records are not merged: adding "two" again gives a second copy at the end.
  store.addCommitments("acme", {commitment("two")});
  EXPECT_EQ(
      store.commitments("acme"),
      (std::vector<StoredCommitment>{commitment("one"), commitment("two"), commitment("two")}));
  EXPECT_TRUE(fs::exists(spaceFile("acme")));
  EXPECT_TRUE(fs::exists(spaceFile("acme").string() + ".lock"));

  store.addCommitments(std::nullopt, {commitment("global")});
  EXPECT_EQ(store.globalCommitments(), std::vector<StoredCommitment>{commitment("global")});
  EXPECT_TRUE(fs::exists(globalFile()));
}

TEST_F(FileMemoryStoreTest, ScopesNeverSeeEachOther) {
  // The record "same" is stored in both scopes, so a store that mixed them would return too many
  // records for beta, or the token that belongs to acme.
  store.addCommitments("acme", {commitment("same"), commitment("acme-only-token")});
  store.addCommitments("beta", {commitment("same")});
  EXPECT_EQ(store.commitments("beta"), std::vector<StoredCommitment>{commitment("same")});
  for (const auto& c : store.commitments("beta")) {
    EXPECT_EQ(c.description.find("acme-only-token"), std::string::npos);
  }
  EXPECT_TRUE(store.globalCommitments().empty());
  EXPECT_TRUE(store.commitments("unknown").empty());
}

TEST_F(FileMemoryStoreTest, BrokenFilesReadAsEmpty) {
  // In order: a valid list with nothing in it, an empty file, text that is not JSON, a record
  // outside any list, a list cut off inside its record, and a string holding the first byte of a
  // two-byte UTF-8 character without its second.
  const std::vector<std::string> broken = {
      "[]",
      "",
      "plain text",
      "{\"description\":\"x\"}",
      "[{\"description\":\"x\"",
      "[{\"description\":\"\xC3\"}]",
  };
  for (const auto& bytes : broken) {
    writeFixture(spaceFile("acme"), bytes);
    EXPECT_TRUE(store.commitments("acme").empty()) << bytes;
    EXPECT_TRUE(store.searchCommitments("acme", "x").empty()) << bytes;
  }
  // A stray brace after a whole record costs the record nothing (issue 91).
  writeFixture(spaceFile("acme"), "[{\"description\":\"x\"}}]");
  EXPECT_EQ(store.commitments("acme").size(), 1u);
  // Only the description is given in the first record. A missing direction reads as "they_owe", a
  // missing due date as none, and the remaining text as empty.
  writeFixture(spaceFile("acme"),
               R"([{"description":"kept"},{"description":"mine","direction":"i_owe"}])");
  EXPECT_EQ(store.commitments("acme"),
            (std::vector<StoredCommitment>{{"kept", "they_owe", std::nullopt, ""},
                                           {"mine", "i_owe", std::nullopt, ""}}));
}

// The one set-aside copy of `file` in its folder, or "<none>".
std::string asideOf(const fs::path& file) {
  // Gives the copy's contents, not its path, so callers can compare it with the original bytes. A
  // second copy turns the answer into a text that matches no fixture.
  std::string found = "<none>";
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().rfind(file.filename().string() + ".corrupt-", 0) == 0)
      found = found == "<none>" ? slurp(entry.path()) : "<more than one>";
  }
  return found;
}

TEST_F(FileMemoryStoreTest, ARecordThatDoesNotDecodeCostsItselfAndOutlivesTheNextWrite) {
  using List = std::vector<StoredCommitment>;
  const auto record = [](const StoredCommitment& c) { return Json(c).dump(); };
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"a Latin-1 byte", R"({"description":"caf\xE9"})"},
      {"a raw NUL", std::string(R"({"description":"a)") + '\0' + "b\"}"},
      {"a raw control", "{\"description\":\"a\x01b\"}"},
      {"a 10,000-digit number", R"({"confidence":1)" + std::string(10'000, '0') + "}"},
      {"a value that is not a record", R"(["two"])"},
      {"nesting past the depth bound", std::string(100, '[') + std::string(100, ']')},
  };
  // Pending records lie in their own file of the same list format, so each bad record is tried
  // against both stores.
  PendingStore pending(workspace, std::make_shared<FileMemoryStore>(workspace));
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const auto& [kind, badRecord] = bad[i];
    // Each kind gets a space of its own, s0, s1 and so on, so asideOf finds just the copy made for
    // that kind.
    const std::string space = "s" + std::to_string(i);
    // The bad record stands between two good ones: the reader has to find where it ends and carry
    // on to reach "three".
    const std::string bytes = "[\n" + record(commitment("one")) + ",\n" + badRecord + ",\n" +
                              record(commitment("three")) + "\n]";
    const auto pendingFile = workspace.spaceDir(space) / "pending.json";
    writeFixture(spaceFile(space), bytes);
    writeFixture(pendingFile, bytes);
    // Reading comes first and must skip only the bad record; nothing has been written to the file
    // yet.
    EXPECT_EQ(store.commitments(space), (List{commitment("one"), commitment("three")})) << kind;
    EXPECT_EQ(pending.list(space), (List{commitment("one"), commitment("three")})) << kind;

    // Every write keeps the bad record's bytes: the file is set aside first.
    store.addCommitments(space, {commitment("four")});
    EXPECT_EQ(store.commitments(space),
              (List{commitment("one"), commitment("three"), commitment("four")}))
        << kind;
    // The copy must equal the whole original file, good records included, not just the part that
    // failed.
    EXPECT_EQ(asideOf(spaceFile(space)), bytes) << kind;
    pending.remove(space, "one");
    EXPECT_EQ(pending.list(space), List{commitment("three")}) << kind;
    EXPECT_EQ(asideOf(pendingFile), bytes) << kind;
  }
  // The other writers of the commitment file set it aside the same way.
  const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> writers = {
      {"update",
       [&](const std::string& space) {
         // The first decoded record is "one". Each writer in this table therefore ends with
         // "three" alone, by its own route, and one expectation serves them all.
         store.updateCommitments(space, [](List& items) { items.erase(items.begin()); });
       }},
      {"remove",
       [&](const std::string& space) { store.removeCommitments(space, {commitment("one")}); }},
      {"remove selected",
       [&](const std::string& space) {
         store.removeCommitments(space,
                                 [](const StoredCommitment& c) { return c.description == "one"; });
       }},
      {"replace",
       [&](const std::string& space) { store.replaceCommitments(space, {commitment("three")}); }},
  };
  // The name doubles as the space id, which keeps the four files and their copies apart.
  for (const auto& [name, write] : writers) {
    const std::string bytes = "[" + record(commitment("one")) + R"(,{"description":"caf\xE9"},)" +
                              record(commitment("three")) + "]";
    writeFixture(spaceFile(name), bytes);
    write(name);
    EXPECT_EQ(store.commitments(name), List{commitment("three")}) << name;
    EXPECT_EQ(asideOf(spaceFile(name)), bytes) << name;
  }
}

TEST_F(FileMemoryStoreTest, AFileOfTinyRecordsAtTheByteBoundReadsInBoundedMemory) {
  // The bound is the point, and the sanitizer build holds none (its shadow memory and an
  // address-space limit do not mix); there millions of records only take minutes.
  if (test::kUnderAsan) GTEST_SKIP() << "memory bounds hold in the plain build";
  // 16 MiB of "{}," (5.6 million records, each a commitment with every field empty): the
  // first kMaxListRecords read, the rest are set aside; the whole read stays within 256 MB
  // of address space where it once took gigabytes.
  std::string bytes = "[";
  while (bytes.size() < (std::size_t{16} << 20)) bytes += "{},";
  // The count comes out even: the opening bracket and 5,592,405 records of three bytes make 1 +
  // 16,777,215 = 16,777,216 bytes, exactly 16 MiB. Turning the last comma into the closing bracket
  // keeps that size and leaves a valid list.
  bytes.back() = ']';
  writeFixture(spaceFile("tiny"), bytes);
  // Assigning an empty string may keep the old buffer, so it is also shrunk; otherwise the
  // fixture's 16 MiB could count against the limit on the read.
  bytes = {};
  bytes.shrink_to_fit();
  EXPECT_TRUE(test::holdsWithinMemory(
      std::size_t{256} << 20, [&] { return store.commitments("tiny").size() == kMaxListRecords; }));
}

TEST_F(FileMemoryStoreTest, AddSetsADamagedFileAsideInsteadOfOverwritingIt) {
  // Valid JSON, but an object at the top level, so no record can be kept from it.
  const std::string damaged = R"({"description": "an object, not a list"})";
  // Leaves this process with a remembered list for the file. The edit that follows must not be
  // taken for that list, or the new record would be appended to an object.
  store.addCommitments("acme", {commitment("seen by this process before the edit")});
  writeFixture(spaceFile("acme"), damaged);
  std::vector<std::string> logged;
  {
    // The capture covers only the add that meets the damage, so the first line logged must be
    // about it.
    ScopedLogCapture capture([&](const std::string& line) { logged.push_back(line); });
    store.addCommitments("acme", {commitment("new")});
  }
  EXPECT_EQ(store.commitments("acme"), std::vector<StoredCommitment>{commitment("new")});

  std::vector<fs::path> asides;
  for (const auto& entry : fs::directory_iterator(spaceFile("acme").parent_path())) {
    if (entry.path().filename().string().rfind("commitments.json.corrupt-", 0) == 0) {
      asides.push_back(entry.path());
    }
  }
  // Exactly one copy: the first add found no damage and made none.
  ASSERT_EQ(asides.size(), 1u);
  EXPECT_EQ(slurp(asides[0]), damaged);
  ASSERT_FALSE(logged.empty());
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(logged[0].rfind("lumo ⟫ memory:", 0), 0u) << logged[0];

  // Replacing over a damaged file keeps its bytes too.
  writeFixture(spaceFile("beta"), "[1, 2");
  // Even a replacement with nothing keeps the damaged bytes, and the file then holds an empty
  // list.
  store.replaceCommitments("beta", {});
  EXPECT_EQ(countFilesNamed(workspace.spacesDir() / "beta", ".corrupt-"), 1);
  EXPECT_EQ(slurp(spaceFile("beta")), "[]");
}

TEST_F(FileMemoryStoreTest, ReplaceWritesExactlyTheGivenList) {
  store.addCommitments("acme", {commitment("a"), commitment("b")});
  store.replaceCommitments("acme", {commitment("c")});
  EXPECT_EQ(store.commitments("acme"), std::vector<StoredCommitment>{commitment("c")});
  // Clearing a scope writes an empty list; the file stays.
  store.replaceCommitments("acme", {});
  EXPECT_TRUE(fs::exists(spaceFile("acme")));
  EXPECT_TRUE(store.commitments("acme").empty());
}

TEST_F(FileMemoryStoreTest, SameListGivesSameBytesAndRoundTripsEveryField) {
  // The slashes here and in the file path below are there to show how the encoder escapes them.
  auto full = commitment("send /reports/q3.pdf");
  full.dueDate = "2026-07-03";
  full.triaged = false;
  full.source = FactSource::call;
  full.confidence = 0.25;
  full.observedAt = "2026-07-15T16:41:58Z";
  full.originCallFile = "calls/2026/a.json";
  full.originSegmentIndex = 12;
  full.lastContext = LastContext{"org.gnome.Nautilus", "Files", "/home/ana/q3.pdf", "q3.pdf"};

  store.replaceCommitments("acme", {full});
  const std::string first = slurp(spaceFile("acme"));
  // Saving an equal list again must not change a byte, so nothing in the file may depend on when
  // it was written.
  store.replaceCommitments("acme", {full});
  EXPECT_EQ(slurp(spaceFile("acme")), first);
  EXPECT_NE(first.find(R"(\/home\/ana\/q3.pdf)"), std::string::npos) << first;
  // Whole records are compared, so a field lost in writing or reading shows up here.
  EXPECT_EQ(store.commitments("acme"), std::vector<StoredCommitment>{full});
}

TEST_F(FileMemoryStoreTest, AddsKeepTheEncodersBytesAndAcceptHandEditedFiles) {
  auto withPath = commitment("see /srv/a.txt");
  withPath.confidence = 0.5;
  store.addCommitments("acme", {commitment("a")});
  store.addCommitments("acme", {withPath, commitment("c")});
  // The second add extends the stored bytes of the first. The result must match encoding all three
  // records at once, or the file would depend on how the records arrived.
  EXPECT_EQ(slurp(spaceFile("acme")),
            encodeCommitmentList({commitment("a"), withPath, commitment("c")}));

  // Lists as people and other tools leave them: an unknown key, a byte order mark before the
  // bracket, line breaks and spaces in an empty list. None of this is damage, so an add must
  // succeed without setting the file aside.
  const std::vector<std::string> edited = {
      R"([{"description":"x","direction":"i_owe","sourceFile":"journal:2026-07-15","note":"kept"}])",
      "\xEF\xBB\xBF[\n  {\"description\": \"x\", \"direction\": \"i_owe\", \"sourceFile\": "
      "\"journal:2026-07-15\"}\n]",
      "[\n]",
      "[\n\n]",
      "[\n  \n]",
      "  [ ]  ",
  };
  for (const auto& bytes : edited) {
    writeFixture(spaceFile("beta"), bytes);
    // Tells the two cases holding a record from the blank lists, where only the added one is
    // expected.
    const bool hadX = bytes.find("\"x\"") != std::string::npos;
    store.addCommitments("beta", {commitment("y")});
    auto expected = hadX ? std::vector<StoredCommitment>{commitment("x"), commitment("y")}
                         : std::vector<StoredCommitment>{commitment("y")};
    EXPECT_EQ(store.commitments("beta"), expected) << bytes;
    EXPECT_EQ(countFilesNamed(workspace.spacesDir(), ".corrupt-"), 0) << bytes;
  }
}

TEST_F(FileMemoryStoreTest, DefaultSearchIsALowerCasedSubstringOfOneScope) {
  store.addCommitments("acme", {commitment("Send the RENEWAL quote"), commitment("Call Bob"),
                                commitment("prerenewals")});
  store.addCommitments(std::nullopt, {commitment("global renewal")});
  struct Case {
    std::optional<std::string> space;
    std::string query;
    std::vector<std::string> found;
  };
  // The query is trimmed and lower-cased, so "  RENEWAL " looks for "renewal" and also finds it
  // inside "prerenewals". A query of spaces finds nothing rather than everything, and the global
  // record turns up only when no space is given.
  const std::vector<Case> cases = {
      {"acme", "  RENEWAL ", {"Send the RENEWAL quote", "prerenewals"}},
      {"acme", "bob", {"Call Bob"}},
      {"acme", "   ", {}},
      {std::nullopt, "renewal", {"global renewal"}},
      {"other", "renewal", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const auto& r : store.searchCommitments(c.space, c.query)) found.push_back(r.description);
    EXPECT_EQ(found, c.found) << c.query;
  }
}

TEST_F(FileMemoryStoreTest, ReadsRecoverInterruptedWritesSafely) {
  store.addCommitments("acme", {commitment("old")});
  const auto folder = spaceFile("acme").parent_path();
  // Two leftovers of interrupted writes. The first holds a complete list and is rolled forward
  // over the old file; the second breaks off inside a string and must be dropped. One read settles
  // both and removes them.
  writeFixture(folder / ".commitments.json.tmp-AAAA",
               encodeCommitmentList({commitment("old"), commitment("rolled")}));
  writeFixture(folder / ".commitments.json.tmp-ZZZZ", "[{\"description\": \"torn");
  EXPECT_EQ(store.commitments("acme"),
            (std::vector<StoredCommitment>{commitment("old"), commitment("rolled")}));
  EXPECT_EQ(countFilesNamed(folder, ".tmp-"), 0);
}

TEST_F(FileMemoryStoreTest, AListKeptFromAnEarlierReadGivesWayToEveryLaterWrite) {
  using List = std::vector<StoredCommitment>;
  // Each case changes its own space in a different way after that space's list has been read and
  // kept.
  struct Case {
    std::string space;
    std::function<void()> write;
    List expected;
  };
  const auto folder = [&](const std::string& space) { return spaceFile(space).parent_path(); };
  const std::vector<Case> cases = {
      {"added",
       [&] { store.addCommitments("added", {commitment("two")}); },
       {commitment("one"), commitment("two")}},
      {"replaced",
       [&] { store.replaceCommitments("replaced", {commitment("two")}); },
       {commitment("two")}},
      {"updated",
       [&] { store.updateCommitments("updated", [](List& items) { items.clear(); }); },
       {}},
      // In place, the same size: only the modification and change times move.
      {"edited",
       [&] { writeFixture(spaceFile("edited"), encodeCommitmentList({commitment("uno")})); },
       {commitment("uno")}},
      {"rolled",
       [&] {
         // Only a leftover is planted and the file itself does not change, so a read has to look
         // for leftovers before it relies on a kept list.
         writeFixture(folder("rolled") / ".commitments.json.tmp-AAAA",
                      encodeCommitmentList({commitment("one"), commitment("two")}));
       },
       {commitment("one"), commitment("two")}},
  };
  // All files are written before the single wait below, so one pause settles every case.
  for (const auto& c : cases) store.addCommitments(c.space, {commitment("one")});
  // Settled: a version written two seconds or more before a read is kept decoded.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  // These reads fill the kept lists that the writes below must make stale.
  for (const auto& c : cases) ASSERT_EQ(store.commitments(c.space), List{commitment("one")});
  for (const auto& c : cases) {
    c.write();
    EXPECT_EQ(store.commitments(c.space), c.expected) << c.space;
  }
}

TEST_F(FileMemoryStoreTest, WhereStampsBlurVersionsEveryReaderSeesAnEditAndNoWriteUndoesIt) {
  // A FAT mount: an edit in place of the same size with its time put back leaves the stamp
  // as it was. The readers see the edit, and the writers build on it, not on a kept read.
  using List = std::vector<StoredCommitment>;
  test::FatStamps fat;
  // Both versions get this same time. An hour is far past the two seconds after which a version
  // counts as settled.
  const auto at = test::FatStamps::anHourAgo();
  PendingStore pending(workspace, std::make_shared<FileMemoryStore>(workspace));
  const auto pendingFile = workspace.spaceDir("acme") / "pending.json";
  for (const auto& file : {spaceFile("acme"), pendingFile}) {
    writeFixture(file, encodeCommitmentList({commitment("one"), commitment("two")}));
    test::FatStamps::setModified(file, at);
  }
  // Gives both stores a chance to keep the first version; without this read the test would prove
  // nothing.
  ASSERT_EQ(store.commitments("acme"), (List{commitment("one"), commitment("two")}));
  ASSERT_EQ(pending.list("acme"), (List{commitment("one"), commitment("two")}));
  for (const auto& file : {spaceFile("acme"), pendingFile}) {
    // "uno" is as long as "one", so the size does not give the edit away either.
    writeFixture(file, encodeCommitmentList({commitment("uno"), commitment("two")}));
    test::FatStamps::setModified(file, at);
  }
  EXPECT_EQ(store.commitments("acme"), (List{commitment("uno"), commitment("two")}));
  EXPECT_EQ(pending.list("acme"), (List{commitment("uno"), commitment("two")}));

  // Working from the earlier read, this removal would write "one" back and undo the edit. What
  // must remain is "uno".
  store.removeCommitments("acme", {commitment("two")});
  EXPECT_EQ(store.commitments("acme"), List{commitment("uno")});
  pending.remove("acme", "two");
  EXPECT_EQ(pending.list("acme"), List{commitment("uno")});
}

// Within one tick of a fine clock an edit in place of the same size keeps the stamp of the
// version this process wrote: an append checks the bytes, so a list broken meanwhile is set
// aside and read, never appended to as if it were the list written.
TEST_F(FileMemoryStoreTest, AnEditInTheTickOfItsOwnWriteIsCheckedBeforeAnAppend) {
  // A moment about 0.3 seconds before now, in nanoseconds since the epoch.
  const auto tick = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() -
                    300'000'123;
  const test::FixedTimes fixed(tick);
  // The store now remembers these bytes as a list it wrote itself, which would let the next add
  // skip the shape check.
  store.addCommitments("acme", {commitment("one")});
  const auto file = spaceFile("acme");
  auto bytes = slurp(file);
  const auto colon = bytes.find(':');  // still framed as the list written, no longer JSON
  ASSERT_NE(colon, std::string::npos);
  // One character for another: the size stays the same and the brackets still match, so only a
  // look at the bytes reveals the change.
  bytes[colon] = ';';
  // Opening for both reading and writing does not truncate, so the file is overwritten in place.
  // The stream is a temporary, which is flushed and closed at the end of this statement, before
  // the next add reads the file.
  std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << bytes;
  store.addCommitments("acme", {commitment("two")});
  EXPECT_EQ(countFilesNamed(file.parent_path(), ".corrupt-"), 1) << "the broken list kept";
  const auto now = store.commitments("acme");
  // Stops here if the list is empty, because back() on an empty vector is undefined.
  ASSERT_FALSE(now.empty()) << slurp(file);
  // Only the last record is fixed; how much of the broken one can still be read is left open.
  EXPECT_EQ(now.back(), commitment("two"));
}

TEST_F(FileMemoryStoreTest, ReplaceDropsLeftoversSoTheyCannotComeBack) {
  store.addCommitments("acme", {commitment("secret")});
  const auto folder = spaceFile("acme").parent_path();
  // A complete list, which a later read would take for an interrupted write and roll forward,
  // bringing the removed record back.
  writeFixture(folder / ".commitments.json.tmp-AAAA", encodeCommitmentList({commitment("secret")}));
  store.replaceCommitments("acme", {});
  EXPECT_TRUE(store.commitments("acme").empty());
  EXPECT_EQ(countFilesNamed(folder, ".tmp-"), 0);
}

TEST_F(FileMemoryStoreTest, FailedSaveThrowsTheStoreErrorAndKeepsTheFile) {
  store.addCommitments("acme", {commitment("kept")});
  const std::string before = slurp(spaceFile("acme"));
  // The folder is locked down only after the first add, so the file and its lock file already
  // exist. Replacing the file needs a temporary one beside it, which can no longer be created.
  test::ReadOnlyFolder readOnly(spaceFile("acme").parent_path());
  if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  try {
    store.addCommitments("acme", {commitment("lost")});
    FAIL() << "expected a FileMemoryStoreError";
  } catch (const FileMemoryStoreError& e) {
    EXPECT_EQ(e.code(), 1);
    EXPECT_STREQ(e.what(), "atomic write failed for commitments.json");
    EXPECT_STREQ(FileMemoryStoreError::domain, "FileMemoryStore");
  }
  // A save that fails must leave the earlier bytes in place, not a partial or empty file.
  EXPECT_EQ(slurp(spaceFile("acme")), before);
}

TEST_F(FileMemoryStoreTest, SpecialFilesReadAsEmptyWithoutBlockingAndAreNeverWrittenOver) {
  // A FIFO blocks a plain open and an endless device never ends a plain read.
  fs::create_directories(spaceFile("acme").parent_path());
  // With no process writing to it, a plain open of this FIFO for reading would wait forever.
  ASSERT_EQ(::mkfifo(spaceFile("acme").c_str(), 0600), 0);
  fs::create_directories(spaceFile("beta").parent_path());
  fs::create_symlink("/dev/zero", spaceFile("beta"));

  // Run in a child so that a read which blocks or never ends fails this test instead of hanging
  // the whole run. Results are gathered in one flag, since checks that fail in the child would not
  // reach the parent.
  EXPECT_TRUE(test::finishesInAChild([&] {
    bool ok = true;
    for (const std::string space : {"acme", "beta"}) {
      ok = ok && store.commitments(space).empty() && store.searchCommitments(space, "x").empty();
      // What stands there was never read: a write must not start it afresh (issue 91).
      try {
        store.addCommitments(space, {commitment("x")});
        // Reached only when the add did not throw, which means that something was written.
        ok = false;
      } catch (const Error&) {
      }
      ok = ok && store.commitments(space).empty();
    }
    return ok;
  }));
  // The special files stay where they were, neither written through nor moved.
  for (const std::string space : {"acme", "beta"}) {
    int asides = 0;
    for (const auto& entry : fs::directory_iterator(spaceFile(space).parent_path())) {
      if (entry.path().filename().string().rfind("commitments.json.corrupt-", 0) == 0) ++asides;
    }
    EXPECT_EQ(asides, 0) << space;
    // symlink_status looks at the link itself. For beta this shows that the link is still there
    // and was not replaced by a regular file.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(spaceFile(space)))) << space;
  }
}

TEST_F(FileMemoryStoreTest, ConcurrentAddsFromProcessesAndThreadsLoseNothing) {
  constexpr int kProcesses = 3, kThreads = 2;
  const int kAdds = test::soakRounds(20);
  // The processes start before any thread does: a fork copies only the calling thread, and a mutex
  // held by another would stay locked in the child.
  test::Children children(kProcesses, [&](int p) {
    // Each process has a store of its own, while the threads below share the fixture's, so both
    // ways of sharing the file are tried.
    FileMemoryStore own(workspace);
    for (int i = 0; i < kAdds; ++i)
      own.addCommitments("acme", {commitment("p" + std::to_string(p))});
    return true;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The number is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kAdds; ++i)
        store.addCommitments("acme", {commitment("t" + std::to_string(t))});
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(children.succeeded());
  // Five writers take part, so 20 adds each must leave 100 records; one lost update makes the
  // count fall short.
  EXPECT_EQ(store.commitments("acme").size(),
            static_cast<std::size_t>((kProcesses + kThreads) * kAdds));
}

TEST_F(FileMemoryStoreTest, RemovalsInOneProcessKeepAddsFromAnother) {
  // The helper is given a way to make stores rather than a store, all on the same workspace and so
  // on the same files.
  EXPECT_TRUE(test::removalsKeepConcurrentAdds(
      [&] { return std::make_unique<FileMemoryStore>(workspace); }));
}

TEST_F(FileMemoryStoreTest, SelectingRemovalsKeepAddsFromAnotherProcess) {
  // The same race, with the last argument set for removals that select by a condition instead of
  // naming records.
  EXPECT_TRUE(test::removalsKeepConcurrentAdds(
      [&] { return std::make_unique<FileMemoryStore>(workspace); }, true));
}

TEST_F(FileMemoryStoreTest, HostileSpaceIdsAreRefused) {
  // Each of these would lead to a path other than a folder directly under spaces. Writes must
  // throw, while reads and searches give an empty list.
  for (const std::string id : {"", ".", "..", "../agent", "a/b"}) {
    EXPECT_THROW(store.addCommitments(id, {commitment("x")}), Error) << id;
    EXPECT_THROW(store.replaceCommitments(id, {}), Error) << id;
    EXPECT_TRUE(store.commitments(id).empty()) << id;
    EXPECT_TRUE(store.searchCommitments(id, "x").empty()) << id;
  }
  // The places a joined path would have reached: "../agent" leads to the global file, "" and "."
  // to the spaces folder itself, and ".." to the folder above it. None of them may hold a file
  // now.
  EXPECT_FALSE(fs::exists(globalFile()));
  EXPECT_FALSE(fs::exists(workspace.spacesDir() / "commitments.json"));
  EXPECT_FALSE(fs::exists(folder.path() / "commitments.json"));
}

}  // namespace
}  // namespace lumo
