/*
 * Runs the call history against real files in a temporary folder and checks what is on disk as
 * well as what is read back. Records go in through the store or, to stand for older or damaged
 * files, straight into its folder. The sealing codec, the sealed-only switch and the held writes
 * belong to the process, not to a store, so tests that change them put them back at the end. The
 * last test covers the menu texts alone.
 */
#include "kit/calls/CallHistoryStore.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryModel.hpp"
#include "kit/calls/CallPrivacyPolicy.hpp"
#include "kit/calls/CallSession.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using Speaker = CallSegment::Speaker;

// Without a space the record is an unrouted call, whose file name ends in "unresolved"; with one,
// the display text differs from the id, so a mix-up of the two would show.
CallRecord recordAt(std::string start, std::string end, std::optional<std::string> space,
                    std::vector<CallSegment> segments = {}) {
  CallRecord r{std::move(start), std::move(end),
               CallArtifact{space, space ? "Display " + *space : "unresolved", {}, {}}};
  r.appBundleID = "us.zoom.xos";
  r.appName = "Zoom";
  r.segments = std::move(segments);
  return r;
}

// Folder iteration has no set order, so the names are sorted to make two snapshots comparable.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class CallHistoryStoreTest : public ::testing::Test {
 protected:
  // Declared before the store because members are built in order and the store's path starts from
  // it. The calls folder itself does not exist until the first write or until a test makes it.
  test::TempDir temp;
  CallHistoryStore store{temp / "agent" / "calls"};
};

// What was said is what the assistant heard: with the journal key a call's file holds it
// sealed; under sealed-only without a key no file is written; an older plain file reads.
TEST_F(CallHistoryStoreTest, ACallIsKeptSealedOrNotAtAll) {
  // The codec is shared by the whole process; later tests would seal with this test's key if it
  // were not put back.
  const auto before = DayJournal::defaultCodec();
  const auto r = recordAt("2026-07-10T12:56:04Z", "2026-07-10T13:00:11Z", "quillmar",
                          {{Speaker::them, "the canary budget words", 2.5, 6.25}});
  const fs::path file = store.dir() / "2026-07-10T12-56-04Z-quillmar.json";

  // Sealing is now required but no key is set, so storedForm has nothing it may write and the
  // record is dropped.
  DayJournal::setSealedOnly(true);
  store.record(r);
  EXPECT_FALSE(fs::exists(file));

  DayJournal::setDefaultCodec(std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 9)));
  store.record(r);
  // A missing file reads as "canary", so this passes only if the file exists and does not show the
  // spoken words.
  EXPECT_FALSE(readFile(file).value_or("canary").find("canary") != std::string::npos);
  EXPECT_EQ(store.list(), std::vector<CallRecord>{r});
  DayJournal::setSealedOnly(false);

  const auto plain = recordAt("2026-07-09T09:00:00Z", "2026-07-09T09:30:00Z", std::nullopt);
  // Written past the store, which would seal it with the codec now set. The reader tries plain
  // JSON before it decodes, so both kinds are listed together.
  writeFileAtomically(store.dir() / "2026-07-09T09-00-00Z-unresolved.json",
                      nlohmann::json(plain).dump(2));
  EXPECT_EQ(store.list().size(), 2u);
  DayJournal::setDefaultCodec(before);
}

// A call that ends while the keyring is still asked for the key waits in memory, never on
// disk, and is written sealed when the key comes; when none comes it is not kept.
TEST_F(CallHistoryStoreTest, ACallEndingBeforeTheKeyComesWaitsForIt) {
  const auto before = DayJournal::defaultCodec();
  const auto r = recordAt("2026-07-10T12:56:04Z", "2026-07-10T13:00:11Z", "quillmar",
                          {{Speaker::them, "the canary budget words", 2.5, 6.25}});
  const fs::path file = store.dir() / "2026-07-10T12-56-04Z-quillmar.json";
  const auto sealed = std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 9));
  DayJournal::setSealedOnly(true);
  // Both outcomes start from the same waiting state, first with a key that arrives and then with
  // one that does not.
  for (const bool keyComes : {true, false}) {
    SCOPED_TRACE(keyComes ? "the key comes" : "the keyring refuses");
    // The first pass leaves a sealed file and a sealing codec behind. Without this reset the
    // second pass would write at once and hold nothing.
    fs::remove_all(store.dir());
    DayJournal::setDefaultCodec(before);
    DayJournal::setHoldingForKey(true);
    store.record(r);
    // Holding happens before the store takes its lock or makes its folder, so not even an empty
    // folder may appear.
    EXPECT_FALSE(fs::exists(store.dir()));
    EXPECT_EQ(DayJournal::heldCount(), 1u);
    if (keyComes) {
      // The codec must be in place before the release: the held write calls record again, which
      // looks up the default codec and would find no key to seal with.
      DayJournal::setDefaultCodec(sealed);
      DayJournal::releaseHeld(*sealed);
      EXPECT_EQ(store.list(), std::vector<CallRecord>{r});
      EXPECT_EQ(readFile(file).value_or("canary").find("canary"), std::string::npos);
    } else {
      // Ending the wait without a key gives up the held write; the count below shows that it does
      // not linger in memory.
      DayJournal::setHoldingForKey(false);
      EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(DayJournal::heldCount(), 0u);
  }
  DayJournal::setSealedOnly(false);
  DayJournal::setDefaultCodec(before);
}

TEST_F(CallHistoryStoreTest, RoundTripsExactlyAndByteIdentically) {
  auto r = recordAt("2026-07-10T12:56:04Z", "2026-07-10T13:00:11Z", "quillmar",
                    {{Speaker::me, "one", 2.5, 6.25}, {Speaker::them, "two", 7.0, 9.5}});
  // Participants, notes and capture health are filled in so that the equality check covers
  // optional parts too, not just the times and segments.
  r.artifact.participants = {"Dana"};
  r.artifact.fusedNotes = {{"note", FusedLine::Origin::human}};
  r.captureHealth = "tap delivered 0 frames; mic delivered 3 frames, 0 non-silent";
  store.record(r);
  const auto listed = store.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], r);
  const fs::path file = store.dir() / "2026-07-10T12-56-04Z-quillmar.json";
  const auto first = readFile(file);
  // A second write of the same call lands on the same name. Cleanup of files with the same start
  // leaves that name out, so the call does not delete itself.
  store.record(r);
  EXPECT_EQ(readFile(file), first);
  EXPECT_EQ(store.record("2026-07-10T12-56-04Z-quillmar.json"), r);

  // The session rebuilt from a record must carry over what was said, who took part, the start and
  // the capture health.
  const auto session = r.session();
  EXPECT_EQ(session.transcript.segments, r.segments);
  EXPECT_EQ(session.participants, r.artifact.participants);
  EXPECT_EQ(session.startedAt, r.startedAt);
  EXPECT_EQ(session.captureHealth, r.captureHealth);
}

TEST_F(CallHistoryStoreTest, NamesAndRouting) {
  EXPECT_EQ(CallHistoryStore::fileName("2026-07-10T12:56:04Z", "quillmar"),
            "2026-07-10T12-56-04Z-quillmar.json");
  EXPECT_EQ(CallHistoryStore::fileName("2026-07-10T12:56:04Z", std::nullopt),
            "2026-07-10T12-56-04Z-unresolved.json");
  EXPECT_EQ(CallHistoryStore::fileName("2026-07-10T12:56:04Z", "Client Alpha Team"),
            "2026-07-10T12-56-04Z-client-alpha-team.json");
  // The stem, the hyphen and ".json" take 26 bytes, which leaves the slug at most 229 of the 255.
  // The two-byte letter makes the input more than plain ASCII.
  const auto long_ = CallHistoryStore::fileName(
      "2026-07-10T12:56:04Z", std::string(150, 'x') + "ñ" + std::string(150, 'y'));
  EXPECT_LE(long_.size(), 255u);
  EXPECT_TRUE(long_.ends_with(".json"));

  // Recorded out of date order, so the listing below has to come from sorting and not from the
  // order of writing.
  store.record(recordAt("2026-07-08T10:00:00Z", "2026-07-08T10:10:00Z", "a"));
  store.record(recordAt("2026-07-10T10:00:00Z", "2026-07-10T10:10:00Z", std::nullopt));
  store.record(recordAt("2026-07-09T10:00:00Z", "2026-07-09T10:10:00Z", "b"));
  // A start that shares a prefix with another stem is a different call.
  fs::create_directories(store.dir());
  // Its name has "2" where the stem's closing hyphen would be, so it neither matches the start
  // rerouted next nor counts as a dated name.
  writeFileAtomically(store.dir() / "2026-07-10T10-00-00Z2-keep.json", "{}");
  // Routing a call changes its file name, so the new file is written first and the "unresolved"
  // one of the same start is then removed.
  store.record(recordAt("2026-07-10T10:00:00Z", "2026-07-10T10:10:00Z", "quillmar"));
  const auto listed = store.list();
  // Four calls were recorded, but the rerouted one replaced its earlier file, and "{}" does not
  // decode to a record.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].artifact.spaceID, "quillmar");
  EXPECT_EQ(listed[1].startedAt, "2026-07-09T10:00:00Z");
  EXPECT_EQ(listed[2].startedAt, "2026-07-08T10:00:00Z");
  EXPECT_FALSE(store.hasRecord("2026-07-10T10-00-00Z-unresolved.json"));
  // hasRecord asks only whether the entry exists, so a file that list skips still answers true.
  EXPECT_TRUE(store.hasRecord("2026-07-10T10-00-00Z2-keep.json"));
}

TEST_F(CallHistoryStoreTest, OddStartsAndNamesTouchNothing) {
  store.record(recordAt("2026-07-10T12:00:00Z", "2026-07-10T12:10:00Z", "a"));
  const auto before = namesIn(store.dir());
  // None of these has the exact 20-character form: a fraction makes 22 characters and an offset
  // 25. From the calls folder, "../../x" would lead to "x" in the temporary folder, which is
  // checked below.
  for (const char* start :
       {"", "2026-07-10T12", "../../x", "2026-07-10T12:56:04.5Z", "2026-07-10T12:00:00+02:00"})
    store.record(recordAt(start, "2026-07-10T12:10:00Z", "a"));
  EXPECT_EQ(namesIn(store.dir()), before);
  EXPECT_FALSE(fs::exists(temp / "x"));
  // The name with a zero byte needs its length given, or the string would end at "a". The last one
  // is longer than the 255 bytes of a usual file name.
  for (std::string name : {std::string(""), std::string("/"), std::string("a/b"), std::string("."),
                           std::string(".."), std::string("a\0b", 3), std::string(300, 'a')}) {
    EXPECT_FALSE(store.record(name)) << name;
    EXPECT_FALSE(store.hasRecord(name)) << name;
  }
}

TEST_F(CallHistoryStoreTest, CapKeepsTheNewestFifty) {
  // The fixed-width minutes make name order equal time order, which pruning relies on. With 55
  // calls and a cap of 50, minutes 1 to 5 go and 00:06 is the oldest left.
  for (int minute = 1; minute <= 55; ++minute) {
    char start[32], end[32];
    std::snprintf(start, sizeof start, "2026-07-10T00:%02d:00Z", minute);
    std::snprintf(end, sizeof end, "2026-07-10T00:%02d:30Z", minute);
    store.record(recordAt(start, end, "a"));
  }
  auto listed = store.list();
  ASSERT_EQ(listed.size(), 50u);
  EXPECT_EQ(listed.back().startedAt, "2026-07-10T00:06:00Z");
  store.prune(3);
  EXPECT_EQ(store.list().size(), 3u);
  store.prune(0);
  EXPECT_TRUE(store.list().empty());
}

TEST_F(CallHistoryStoreTest, BadFilesAreSkippedAndNeitherPrunedNorFollowed) {
  store.record(recordAt("2026-07-10T12:00:00Z", "2026-07-10T12:10:00Z", "good"));
  const fs::path dir = store.dir();
  writeFileAtomically(dir / "0a-notjson.json", "not json");
  writeFileAtomically(dir / "0b-empty.json", "");
  writeFileAtomically(dir / "0c-utf8.json", "{\"startedAt\": \"\xE2\x82\"}");
  // Nesting this deep must end in a skipped file, not in an exhausted stack.
  writeFileAtomically(dir / "0d-deep.json", std::string(100000, '[') + std::string(100000, ']'));
  // This is valid JSON with a number where the start text belongs, so it fails only when turned
  // into a record.
  writeFileAtomically(dir / "0e-shape.json", R"({"startedAt": 5, "endedAt": "", "artifact": {}})");
  {
    // About 50 MiB, over the 32 MiB limit, so its size alone rules it out. The inner scope closes
    // the stream, so the whole file is on disk before the listing.
    std::ofstream big(dir / "0f-big.json");
    big << "{\"pad\": \"" << std::string(50u << 20, 'x') << "\"}";
  }
  fs::create_directory(dir / "0g-folder.json");
  const fs::path outside = temp / "outside.json";
  // The link's target is a good record, so only the check on the entry itself keeps the link out
  // of the list.
  writeFileAtomically(
      outside,
      toPrettyJson(nlohmann::json(recordAt("2026-07-11T12:00:00Z", "2026-07-11T12:10:00Z", "x"))));
  fs::create_symlink(outside, dir / "0h-link.json");

  const auto listed = store.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].artifact.spaceID, "good");
  EXPECT_FALSE(store.record("0h-link.json"));
  // One dated name fits a cap of one, so pruning stops before it decodes or removes anything.
  store.prune(1);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(store.list().size(), 1u);
  // Not records, so pruning neither counts nor removes them.
  EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "0h-link.json")));
  EXPECT_TRUE(fs::is_directory(dir / "0g-folder.json"));
}

// Only what the reader takes for a call counts against the cap: a folder, a file that does
// not decode or a link under a newer call's name never pushes a real call out.
TEST_F(CallHistoryStoreTest, TheCapCountsOnlyCalls) {
  const fs::path dir = store.dir();
  // This name and the next two are dated later than the real calls. If they counted, they would
  // fill all three places and push every real call out.
  fs::create_directories(dir / "2026-07-12T09-00-00Z-folder.json");
  writeFileAtomically(dir / "2026-07-12T08-00-00Z-broken.json", "not json");
  const fs::path outside = temp / "outside.json";
  writeFileAtomically(
      outside,
      toPrettyJson(nlohmann::json(recordAt("2026-07-12T07:00:00Z", "2026-07-12T07:10:00Z", "x"))));
  fs::create_symlink(outside, dir / "2026-07-12T07-00-00Z-x.json");
  // A good record under an undated name is listed but never counted or pruned, which is why the
  // starts below are filtered by space.
  writeFileAtomically(
      dir / "zz-undated.json",
      toPrettyJson(nlohmann::json(recordAt("2026-07-12T06:00:00Z", "2026-07-12T06:10:00Z", "y"))));
  for (const std::string start :
       {"2026-07-10T01:00:00Z", "2026-07-10T02:00:00Z", "2026-07-10T03:00:00Z"}) {
    // At the third write six dated names exceed the cap of 3, so they are decoded; three prove to
    // be calls and none is removed.
    store.record(recordAt(start, start, "a"), 3);
  }
  std::vector<std::string> starts;
  for (const auto& r : store.list()) {
    if (r.artifact.spaceID == "a") starts.push_back(r.startedAt);
  }
  EXPECT_EQ(starts, (std::vector<std::string>{"2026-07-10T03:00:00Z", "2026-07-10T02:00:00Z",
                                              "2026-07-10T01:00:00Z"}));
  for (const std::string name :
       {"2026-07-12T09-00-00Z-folder.json", "2026-07-12T08-00-00Z-broken.json",
        "2026-07-12T07-00-00Z-x.json", "zz-undated.json"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
  }
}

TEST_F(CallHistoryStoreTest, EncodingNeverFails) {
  // JSON has no form for NaN or infinity, and the text ends in the middle of a character. One such
  // value must not cost the whole call.
  auto r = recordAt("2026-07-10T12:00:00Z", "2026-07-10T12:10:00Z", "a",
                    {{Speaker::me, "caf\xE2\x82", NAN, INFINITY}});
  StoredCommitment c;
  c.description = "x";
  c.direction = "i_owe";
  c.confidence = NAN;
  r.artifact.commitmentsMine = {c};
  store.record(r);
  const auto listed = store.list();
  ASSERT_EQ(listed.size(), 1u);
  // The broken bytes come back as a single replacement character, an undefined start time as 0 and
  // an undefined confidence as no value.
  EXPECT_EQ(listed[0].segments[0].text, "caf\uFFFD");
  EXPECT_EQ(listed[0].segments[0].tStart, 0);
  EXPECT_FALSE(listed[0].artifact.commitmentsMine[0].confidence);
}

TEST_F(CallHistoryStoreTest, UpdateDraftAndExpiry) {
  const std::vector<CallSegment> said = {{Speaker::me, "hi", 0, 1}};
  auto old = recordAt("2026-07-01T10:00:00Z", "2026-07-01T10:10:00Z", "a", said);
  old.artifact.summary = "kept";
  store.record(old);
  // It ended exactly seven days before the time used below, which tests that the limit itself
  // already counts as expired.
  store.record(
      recordAt("2026-07-03T00:00:00Z", "2026-07-03T00:00:00Z", "a", said));  // exactly 7 days
  store.record(recordAt("2026-07-09T10:00:00Z", "2026-07-09T10:10:00Z", "b", said));
  store.record(recordAt("2026-07-09T11:00:00Z", "2026-07-09T11:10:00.5Z", "c", said));
  store.record(recordAt("2026-07-02T11:00:00Z", "2026-07-02T11:10:00Z", "d"));  // nothing said

  // The draft is matched by the exact start, and a start with no call must report false and create
  // nothing.
  EXPECT_FALSE(store.updateDraft("2026-07-05T00:00:00Z", "x"));
  EXPECT_TRUE(store.updateDraft("2026-07-09T10:00:00Z", "Hi Dana"));
  EXPECT_EQ(store.record("2026-07-09T10-00-00Z-b.json")->artifact.draftFollowUp, "Hi Dana");

  const auto now = *parseIso("2026-07-10T00:00:00Z");
  // Zero retention days turn expiry off, so even the oldest transcript stays.
  store.pruneExpiredTranscripts(now, {AudioRetention::discardAfterTranscribe, 0, {}});
  for (const auto& r : store.list()) EXPECT_FALSE(r.transcriptOmitted) << r.startedAt;

  store.pruneExpiredTranscripts(now, {AudioRetention::discardAfterTranscribe, 7, {}});
  std::map<std::string, CallRecord> byStart;
  // Looking calls up by start with at() also fails the test if expiry lost a record instead of
  // only emptying its transcript.
  for (auto& r : store.list()) byStart.emplace(r.startedAt, r);
  EXPECT_TRUE(byStart.at("2026-07-01T10:00:00Z").transcriptOmitted);
  EXPECT_TRUE(byStart.at("2026-07-01T10:00:00Z").segments.empty());
  EXPECT_EQ(byStart.at("2026-07-01T10:00:00Z").artifact.summary, "kept");
  EXPECT_TRUE(byStart.at("2026-07-03T00:00:00Z").transcriptOmitted);
  EXPECT_FALSE(byStart.at("2026-07-09T10:00:00Z").transcriptOmitted);
  EXPECT_EQ(byStart.at("2026-07-09T10:00:00Z").artifact.draftFollowUp, "Hi Dana");
  EXPECT_FALSE(byStart.at("2026-07-09T11:00:00Z").transcriptOmitted);  // end does not parse
  // This call ended more than seven days earlier, but with no segments it is skipped, so it is not
  // marked as if something had been removed.
  EXPECT_FALSE(byStart.at("2026-07-02T11:00:00Z").transcriptOmitted);  // nothing to strip
}

TEST_F(CallHistoryStoreTest, UpdateDraftReportsAFailedWrite) {
  store.record(recordAt("2026-07-09T10:00:00Z", "2026-07-09T10:10:00Z", "b"));
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  // Reading and listing still work, so the call is found; only creating the new file in the folder
  // fails.
  fs::permissions(store.dir(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(store.updateDraft("2026-07-09T10:00:00Z", "x"));
  // Write permission has to return before the folder's contents can be deleted.
  fs::permissions(store.dir(), fs::perms::owner_all);
}

TEST(CallHistoryModel, Labels) {
  const auto now = *parseIso("2026-07-10T20:00:00Z");
  // From 12:56:04 to 13:00:11 is 247 seconds, which is cut to 4 minutes.
  auto r = recordAt("2026-07-10T12:56:04Z", "2026-07-10T13:00:11Z", "q");
  r.artifact.spaceDisplay = "Quillmar";
  EXPECT_EQ(CallHistoryModel::menuLine(r, now, "UTC"), "Quillmar · today 12:56 · 4m");
  const auto unrouted = recordAt("2026-07-09T18:03:00Z", "2026-07-09T18:03:30Z", std::nullopt);
  EXPECT_EQ(CallHistoryModel::menuLine(unrouted, now, "UTC"),
            "Needs routing · yesterday 18:03 · <1m");
  EXPECT_EQ(CallHistoryModel::whenLabel("2026-07-02T10:15:00Z", now, "UTC"), "Jul 2 10:15");
  EXPECT_EQ(CallHistoryModel::whenLabel("garbage", now, "UTC"), "garbage");
  // In New York 2026-07-10T02:00Z is still the 9th, so "yesterday" is the 8th there.
  EXPECT_EQ(CallHistoryModel::whenLabel("2026-07-09T01:30:00Z", *parseIso("2026-07-10T02:00:00Z"),
                                        "America/New_York"),
            "yesterday 21:30");
}

}  // namespace
}  // namespace lumo
