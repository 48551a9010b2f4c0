/*
 * Tests the state store and planner directly, without an engine or a model. Files are given exact
 * times, states are written as raw JSON where their form matters, and results are read back
 * through load and snapshot. The tests on hashing also switch the journal's codec, because keyFor
 * takes its key from there and the names in a state depend on it.
 */
#include "kit/extraction/SyncStateStore.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

// The map is ordered, so the list comes out ascending and can be compared without sorting.
std::vector<std::string> keys(const std::map<std::string, FileFingerprint>& files) {
  std::vector<std::string> out;
  for (const auto& [path, _] : files) out.push_back(path);
  return out;
}

void setMtime(const fs::path& file, long seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  // Sets access and modification time alike. A fatal assertion in a helper leaves only the helper,
  // so the calling test goes on after a failure.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class SyncStateTest : public ::testing::Test {
 protected:
  void write(const std::string& relative, const std::string& bytes = "text") const {
    writeFileAtomically(src / relative, bytes);
  }
  std::string at(const std::string& relative) const {
    return SyncStateStore::standardize(src / relative);
  }

  // `tmp` comes first because the workspace and `src` are built from it, and the store from the
  // workspace.
  test::TempDir tmp;
  Workspace workspace{tmp / "brain"};
  SyncStateStore store{workspace};
  fs::path src = tmp / "Notes";
};

TEST_F(SyncStateTest, PlansChangesAgainstTheSavedStateAndSavesItExactly) {
  // Four of the six are kept: "pic.png" and "notes.md.bak" have other extensions, while the
  // uppercase ".TXT" and the hidden ".draft.md" count.
  for (const auto* name : {"a.md", "b.TXT", "sub/c.md", "pic.png", ".draft.md", "notes.md.bak"})
    write(name);
  setMtime(src / "a.md", 1750000000, 123456789);
  const auto first =
      SyncPlanner::plan(store.snapshot(src, 400), store.load(src), "2026-06-24T10:00:00Z");
  const std::vector<std::string> all = {at(".draft.md"), at("a.md"), at("b.TXT"), at("sub/c.md")};
  EXPECT_EQ(first.changed, all);
  EXPECT_TRUE(first.unchanged.empty());
  EXPECT_EQ(first.next.lastSync, "2026-06-24T10:00:00Z");
  EXPECT_EQ(first.next.srcRoot, SyncStateStore::standardize(src));
  // Computed with the same double arithmetic as the snapshot, so exact equality is a fair demand.
  EXPECT_EQ(first.next.files.at(*SyncStateStore::keyFor(at("a.md"))).mtime,
            1750000000 + 123456789 / 1e9);
  store.save(first.next, src);
  EXPECT_EQ(store.url(src).filename(),
            "sync-" + Workspace::slug(SyncStateStore::standardize(src)) + ".json");
  // Covers the time as well: mtime must come through JSON bit for bit, or every file would look
  // changed at the next sync.
  EXPECT_EQ(store.load(src), first.next);

  auto second =
      SyncPlanner::plan(store.snapshot(src, 400), store.load(src), "2026-06-24T11:00:00Z");
  EXPECT_TRUE(second.changed.empty());
  EXPECT_EQ(second.unchanged, all);

  // The size stays the same, so only the time can reveal the edit. One microsecond is more than a
  // double's step at this magnitude, so it is not rounded away.
  setMtime(src / "a.md", 1750000000, 123457789);  // a microsecond later, same size
  fs::remove(src / "b.TXT");
  second = SyncPlanner::plan(store.snapshot(src, 400), store.load(src), "2026-06-24T11:00:00Z");
  EXPECT_EQ(second.changed, std::vector<std::string>{at("a.md")});
  EXPECT_EQ(second.unchanged, (std::vector<std::string>{at(".draft.md"), at("sub/c.md")}));
  // A deleted file appears in neither list and must also leave the state, or the state would keep
  // growing.
  EXPECT_FALSE(second.next.files.count(*SyncStateStore::keyFor(at("b.TXT"))));
}

TEST_F(SyncStateTest, FingerprintsMatchByHashWhenBothHaveOneElseBySizeAndTime) {
  struct Case {
    FileFingerprint a, b;
    bool match;
  };
  // In order: equal hashes outweigh a different size and time; different hashes outweigh equal
  // ones; a hash on one side is ignored; a nanosecond's difference is a mismatch, with no
  // tolerance; and so is a different size.
  const std::vector<Case> cases = {
      {{1, 5.5, "h"}, {2, 6.5, "h"}, true},
      {{1, 5.5, "h"}, {1, 5.5, "g"}, false},
      {{1, 5.5, "h"}, {1, 5.5, std::nullopt}, true},
      {{1, 5.5, std::nullopt}, {1, 5.500000001, std::nullopt}, false},
      {{1, 5.5, std::nullopt}, {2, 5.5, "h"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.matches(c.b), c.match) << c.a.size << " " << c.b.size;
}

TEST_F(SyncStateTest, TheSnapshotStaysInsideTheFolderAndWithinItsLimit) {
  write("in.md");
  writeFileAtomically(tmp / "outside.md", "x");
  writeFileAtomically(tmp / "Notes2/sibling.md", "x");
  fs::create_symlink(tmp / "outside.md", src / "link-out.md");
  // "Notes2" starts with the text "Notes", so a plain prefix comparison would wrongly let this
  // target in.
  fs::create_symlink(tmp / "Notes2/sibling.md", src / "link-sibling.md");
  // A link to itself cannot be resolved. It must be skipped without ending the walk for the other
  // files.
  fs::create_symlink(src / "loop.md", src / "loop.md");
  fs::create_symlink(tmp.path(), src / "up");  // a folder link is not followed
  fs::create_symlink(src / "in.md", src / "alias.md");
  ASSERT_EQ(::mkfifo((src / "pipe.md").c_str(), 0600), 0);
  write("caf\xff.md");
  // alias.md resolves to in.md and adds no entry of its own. The pipe is listed because a snapshot
  // takes only metadata, and the name with the byte FF is left out.
  EXPECT_EQ(keys(store.snapshot(src, 400)), (std::vector<std::string>{at("in.md"), at("pipe.md")}));

  // Reached through a link to the folder, it is the same folder with the same state file.
  fs::create_symlink(src, tmp / "NotesLink");
  EXPECT_EQ(store.url(tmp / "NotesLink"), store.url(src));
  EXPECT_EQ(keys(store.snapshot(tmp / "NotesLink", 400)), keys(store.snapshot(src, 400)));
  EXPECT_TRUE(store.snapshot(tmp / "missing", 400).empty());

  fs::create_directories(src / "many");
  // 450 files exceed the limit of 400. Only the size is checked, since which files are reached
  // first depends on the enumeration order.
  for (int i = 0; i < 450; ++i) std::ofstream(src / "many" / (std::to_string(i) + ".txt")) << "x";
  EXPECT_EQ(store.snapshot(src, 400).size(), 400u);
}

// Each JSON text is either taken over completely or replaced by a fresh state; a partly read state
// would mix known and forgotten files.
TEST_F(SyncStateTest, AStateFileIsUsedAsReadOrNotAtAll) {
  const auto fresh = [&] {
    SyncState s;
    s.srcRoot = SyncStateStore::standardize(src);
    return s;
  };
  struct Case {
    std::string json;
    std::optional<SyncState> read;  // nullopt: a fresh state
  };
  SyncState foreign;
  // Neither version 2 nor a root other than `src` is a reason to reject a state, so both must come
  // back as written.
  foreign.version = 2;
  foreign.srcRoot = "/elsewhere";
  // Written under its plain path before paths were hashed: read under its hash.
  const std::string key = *SyncStateStore::keyFor("/elsewhere/a.md");
  foreign.files[key] = {3, 1.25, "abc"};
  SyncState unhashed = foreign;
  unhashed.files[key].contentHash.reset();
  // The first two are accepted: a null optional, and an escaped slash with an unknown key. The
  // others lack "files", have a text mtime in one fingerprint, have a text version, are an array,
  // or are cut off before the last brace.
  const std::vector<Case> cases = {
      // Null optionals read as absent, as in every other record.
      {R"({"version": 2, "srcRoot": "/elsewhere", "lastSync": null,
           "files": {"/elsewhere/a.md": {"size": 3, "mtime": 1.25, "contentHash": null}}})",
       unhashed},
      {R"({"version": 2, "srcRoot": "\/elsewhere", "unknown": 1,
           "files": {"/elsewhere/a.md": {"size": 3, "mtime": 1.25, "contentHash": "abc"}}})",
       foreign},
      {R"({"version": 1, "srcRoot": "/x"})", std::nullopt},
      {R"({"version": 1, "srcRoot": "/x", "files": {"/x/a.md": {"size": 3, "mtime": "1.25"}}})",
       std::nullopt},
      {R"({"version": "1", "srcRoot": "/x", "files": {}})", std::nullopt},
      {R"([1, 2])", std::nullopt},
      {"{\"version\": 1, \"srcRoot\": \"/x\", \"files\": {}", std::nullopt},
  };
  for (const auto& c : cases) {
    // Writes straight over the previous case, so after the loop the truncated last one is on disk
    // for the save below to find.
    writeFileAtomically(store.url(src), c.json);
    EXPECT_EQ(store.load(src), c.read.value_or(fresh())) << c.json;
  }
  // One that does not decode is set aside, not written over.
  SyncState next = fresh();
  next.lastSync = "2026-06-24T10:00:00Z";
  store.save(next, src);
  EXPECT_EQ(store.load(src), next);
  int setAside = 0;
  for (const auto& entry : fs::directory_iterator(workspace.agentDir())) {
    if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
      ++setAside;
      // The set-aside copy must hold the damaged bytes unchanged.
      EXPECT_EQ(readFile(entry.path()), cases.back().json);
    }
  }
  EXPECT_EQ(setAside, 1);
}

TEST_F(SyncStateTest, TheStateNamesFilesOnlyByAKeyedHashOfTheirPath) {
  write("wombat-lease.md");
  write("quokka/offer.txt");
  // The codec and the sealing flag are static settings of DayJournal that outlast this test, so
  // both are remembered here and put back at the end.
  const auto saved = DayJournal::defaultCodec();
  const bool wasSealedOnly = DayJournal::sealedOnly();
  DayJournal::setSealedOnly(true);
  // A fixed key makes the names repeatable, so a second codec built from the same bytes can give
  // the expected hash.
  DayJournal::setDefaultCodec(std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7)));
  auto plan = SyncPlanner::plan(store.snapshot(src, 400), store.load(src), "2026-06-24T10:00:00Z");
  store.save(plan.next, src);
  const auto bytes = readFile(store.url(src)).value();
  // Covers a file name, a folder name and a name inside that folder, so no component of a path may
  // show in the saved bytes.
  for (const char* canary : {"wombat", "quokka", "offer"}) {
    EXPECT_EQ(bytes.find(canary), std::string::npos) << canary << " in " << bytes;
  }
  EXPECT_EQ(SyncStateStore::keyFor(at("wombat-lease.md")),
            EncryptedJournalCodec(crypto::Bytes(32, 7)).keyedHash(at("wombat-lease.md")));
  plan = SyncPlanner::plan(store.snapshot(src, 400), store.load(src), "2026-06-24T11:00:00Z");
  // The same key gives the same names, so both files are found again although the state does not
  // hold their paths.
  EXPECT_EQ(plan.unchanged.size(), 2u);

  // Sealing required and no key: nothing is kept of any file, so every file reads as new.
  DayJournal::setDefaultCodec(std::make_shared<PassthroughJournalCodec>());
  plan = SyncPlanner::plan(store.snapshot(src, 400), SyncState{}, "2026-06-24T12:00:00Z");
  EXPECT_EQ(plan.changed.size(), 2u);
  EXPECT_TRUE(plan.next.files.empty());
  // A state written under plain paths cannot be renamed without a key: they go.
  writeFileAtomically(store.url(src), R"({"version": 1, "srcRoot": "/n", "files": {
                        "/n/wombat-old.md": {"size": 1, "mtime": 1}}})");
  // The 1 is the dropped file. If a key had been available, it would have been renamed and the
  // result would be 0.
  EXPECT_EQ(store.hashPlainPaths(), 1);
  EXPECT_EQ(readFile(store.url(src)).value().find("wombat"), std::string::npos);
  DayJournal::setDefaultCodec(saved);
  DayJournal::setSealedOnly(wasSealedOnly);
}

TEST_F(SyncStateTest, RemovingFilesRewritesEveryStateAndLeavesNoPlainPath) {
  const auto other = tmp / "Other";
  // Mixes an old plain-path key with one already in hashed form. Only "h1" belongs to the space
  // being forgotten.
  writeFileAtomically(store.url(other),
                      R"({"version": 1, "srcRoot": "/o", "files": {
                        "/o/wombat.md": {"size": 1, "mtime": 1},
                        "h1": {"size": 1, "mtime": 1, "spaceID": "acme"}}})");
  SyncState state;
  state.srcRoot = SyncStateStore::standardize(src);
  state.files["h2"] = {1, 1, std::nullopt, "acme", "2026-06-24T10:00:00Z"};
  state.files["h3"] = {1, 1, std::nullopt, "globex", "2026-06-23T10:00:00Z"};
  store.save(state, src);
  // Neither this file nor the set-aside copy below decodes, and either might name a file, so a
  // forget deletes both.
  writeFileAtomically(workspace.agentDir() / "sync-broken.json", "{");
  writeFileAtomically(workspace.agentDir() / "sync-x.json.corrupt-20260101T000000Z",
                      "{\"/o/quokka.md\"");

  const auto removal =
      store.removeFiles([](const FileFingerprint& f) { return f.spaceID == "acme"; });
  // Counts h1 and h2, one from each state. The renamed wombat file is not a loss, and the two
  // deleted state files are not counted as files.
  EXPECT_EQ(removal.files, 2);
  EXPECT_EQ(removal.leftBehind, 0);
  // The file written under its plain path stays known, under its hash.
  EXPECT_EQ(keys(store.load(other).files),
            std::vector<std::string>{*SyncStateStore::keyFor("/o/wombat.md")});
  EXPECT_EQ(keys(store.load(src).files), std::vector<std::string>{"h3"});
  EXPECT_FALSE(fs::exists(workspace.agentDir() / "sync-broken.json"));
  EXPECT_FALSE(fs::exists(workspace.agentDir() / "sync-x.json.corrupt-20260101T000000Z"));
  EXPECT_EQ(readFile(store.url(other)).value().find("wombat"), std::string::npos);
}

// The root is not inside itself, and "/" is tested separately because it already ends in the
// separator.
TEST(SyncStateStore, ContainmentComparesWholeComponents) {
  EXPECT_TRUE(SyncStateStore::isInside("/a/notes/x.md", "/a/notes"));
  EXPECT_FALSE(SyncStateStore::isInside("/a/notes2/x.md", "/a/notes"));
  EXPECT_FALSE(SyncStateStore::isInside("/a/notes", "/a/notes"));
  EXPECT_TRUE(SyncStateStore::isInside("/x.md", "/"));
}

}  // namespace
}  // namespace lumo
