/*
 * Exercises whole folder syncs end to end: each test writes notes into a temporary folder, queues
 * the model's replies, runs SyncEngine and then checks the report, the staged commitments and the
 * saved state. Replies are used in the order they were queued and files are sent in ascending path
 * order, so the two orders must agree. The number of model requests shows which files were
 * actually sent. Repeated syncs in one test share only the workspace, the memory store and the
 * model, because a new engine is built for each.
 */
#include "kit/extraction/SyncEngine.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/ReadOnlyFolder.hpp"
#include "kit/extraction/SyncStateStore.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/model/test/HostedModel.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::commitmentJson;

}  // namespace

// Sits in lumo and not in the unnamed namespace, so that GoogleTest finds it by argument-dependent
// lookup on SyncFileResult. A failed comparison then prints the path, the space ("-" for none) and
// the staged count.
void PrintTo(const SyncFileResult& r, std::ostream* os) {
  *os << "{" << r.path << ", " << r.spaceID.value_or("-") << ", " << r.staged << "}";
}

namespace {

using test::extractionReply;

// Every test gets its own fixture, so folders, states and queued replies do not carry over from
// one test to the next.
class SyncEngineTest : public ::testing::Test {
 protected:
  void write(const std::string& relative, const std::string& bytes) const {
    writeFileAtomically(src / relative, bytes);
  }
  // Reports and state keys use standardized paths, so expectations must too: a temporary folder
  // reached through a link would otherwise never compare equal.
  std::string at(const std::string& relative) const {
    return SyncStateStore::standardize(src / relative);
  }
  // A new engine each time means that what a second sync knows about the first has to come from
  // what was saved. `now` becomes the state's lastSync and the syncedAt of the files read.
  SyncReport sync(bool byFolder, const std::string& now = "2026-06-24T10:00:00Z") const {
    return SyncEngine(workspace, store, model.provider()).sync(src, byFolder, now);
  }
  std::vector<StoredCommitment> staged(const std::string& space) const {
    return PendingStore(workspace, store).list(space);
  }

  // Members are built in declaration order: the workspace and `src` take their paths from `tmp`,
  // and the store takes the workspace, so `tmp` stays first.
  test::TempDir tmp;
  Workspace workspace{tmp / "brain"};
  std::shared_ptr<MemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  test::HostedModel model;
  fs::path src = tmp / "Notes";
};

// Six text files are listed but only two can be sent: one has no sub-folder, one has a folder name
// that gives no space, one does not decode as text and one is a pipe.
TEST_F(SyncEngineTest, ByFolderStagesEachChangedFileOnceAndASecondSyncStagesNothing) {
  write("Harbor Labs/notes.md", "Call notes: I will send the draft contract to Ann by Friday.");
  write("Harbor Labs/2026/q3.md", "Q3 review: I will send the quarterly report to Ann.");
  write("readme.md", "Top-level files belong to no space and are never read.");
  write("!!!/x.md", "A folder name without letters or digits is no space.");
  write("bad/x.md", "not UTF-8 \xff\xfe at all, so never sent anywhere");
  fs::create_directories(src / "fifo");
  // A pipe with no writer would block a plain open for reading, so this sync finishing at all
  // shows that the pipe is not read that way.
  ASSERT_EQ(::mkfifo((src / "fifo/pipe.md").c_str(), 0600), 0);
  // The q3 reply is queued first because "Harbor Labs/2026/q3.md" sorts before "Harbor
  // Labs/notes.md" ('2' comes before 'n').
  model.reply(extractionReply("Harbor Labs", commitmentJson("Send the quarterly report to Ann")));
  model.reply(extractionReply("Harbor Labs", commitmentJson("Send the draft contract to Ann")));

  const auto report = sync(true);
  // All six count as changed, yet only four appear in `proposed`: the undecodable file and the
  // pipe are left out, while readable files without a space are listed with nothing staged.
  EXPECT_EQ(report.changed, 6);
  EXPECT_EQ(report.proposed, (std::vector<SyncFileResult>{
                                 {at("!!!/x.md"), std::nullopt, 0},
                                 {at("Harbor Labs/2026/q3.md"), "harbor-labs", 1},
                                 {at("Harbor Labs/notes.md"), "harbor-labs", 1},
                                 {at("readme.md"), std::nullopt, 0},
                             }));
  EXPECT_EQ(report.totalStaged(), 2);
  EXPECT_EQ(model.requestCount(), 2u);
  EXPECT_EQ(workspace.spaceDisplay("harbor-labs"), "Harbor Labs");
  EXPECT_EQ(SignalsStore(workspace).load("harbor-labs")->titleSubstrings,
            std::vector<std::string>{"Harbor Labs"});
  const auto items = staged("harbor-labs");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].sourceFile, "q3.md");
  EXPECT_EQ(items[1].description, "Send the draft contract to Ann");
  // A folder whose only file could not be read gets no space, so neither "bad" nor "fifo" may turn
  // up here.
  for (const auto& space : workspace.listSpaces()) EXPECT_EQ(space.id, "harbor-labs");

  // No third reply is queued. The unreadable files were fingerprinted as well, so they do not come
  // back as changed.
  const auto again = sync(true, "2026-06-24T11:00:00Z");
  EXPECT_EQ(again, (SyncReport{0, {}}));
  EXPECT_EQ(model.requestCount(), 2u);
  EXPECT_EQ(staged("harbor-labs").size(), 2u);
  // lastSync moves on even when nothing changed, whereas the syncedAt checked below stays at the
  // first sync's time.
  EXPECT_EQ(SyncStateStore(workspace).load(src).lastSync, "2026-06-24T11:00:00Z");
  EXPECT_EQ(SyncStateStore(workspace).load(src).files.size(), 6u);
  // Each filed file keeps its space and when it was read, so forgets can find it.
  const auto files = SyncStateStore(workspace).load(src).files;
  const auto q3 = files.at(*SyncStateStore::keyFor(at("Harbor Labs/2026/q3.md")));
  EXPECT_EQ(q3.spaceID, "harbor-labs");
  EXPECT_EQ(q3.syncedAt, "2026-06-24T10:00:00Z");
  EXPECT_EQ(files.at(*SyncStateStore::keyFor(at("readme.md"))).spaceID, std::nullopt);
}

TEST_F(SyncEngineTest, AChangedFileSendsItsFirstFourThousandCharactersUnderItsName) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  // The text is 13 characters but 14 bytes a repeat, since "ü" takes two bytes in UTF-8. The loop
  // stops at 770 repeats, 10010 characters, so a cut counted in bytes would give a different
  // prefix from one counted in characters.
  std::string long_text;
  while (text::characterCount(long_text) < 10000) long_text += "Zürich plan. ";
  write("Acme/long.md", long_text);
  model.reply(extractionReply("Acme", commitmentJson("Send the Zürich plan to Bo")));

  const auto report = sync(true);
  ASSERT_EQ(model.userTexts().size(), 1u);
  EXPECT_EQ(model.userTexts()[0], text::trimWhitespace(text::prefix(long_text, 4000)));
  EXPECT_EQ(report.totalStaged(), 1);
  EXPECT_EQ(staged("acme").at(0).sourceFile, "long.md");
}

TEST_F(SyncEngineTest, AHugeFileIsReadOnlyAsFarAsItsStart) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  write("Acme/huge.md", "Plan: I will send the draft contract to Ann. ");
  // Growing the file keeps its opening sentence and makes the rest a hole, so the test needs
  // little disk space while a full read would need 2 GiB of memory.
  fs::resize_file(src / "Acme/huge.md", std::uintmax_t{2} << 30);  // sparse: 2 GiB of NULs
  model.reply(extractionReply("Acme", commitmentJson("Send the draft contract to Ann")));
  EXPECT_EQ(sync(true).totalStaged(), 1);
  ASSERT_EQ(model.userTexts().size(), 1u);
  // Only the start is compared, because NULs from the hole may follow the sentence in what is
  // sent.
  EXPECT_TRUE(model.userTexts()[0].starts_with("Plan: I will send the draft contract to Ann."));
}

// "Unicode" text as Windows editors save it: UTF-16 with its byte-order mark.
std::string utf16(const std::u16string& text, bool bigEndian) {
  // The mark has no zero byte, so building the string from a literal is fine here. The units below
  // do contain zero bytes and are therefore appended as explicit two-character strings.
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    // For "ü", U+00FC, hi is 00 and lo is FC: big-endian writes 00 FC and little-endian FC 00. A
    // character outside the basic plane is already two units in `text`, and each is written the
    // same way.
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST_F(SyncEngineTest, NotesSavedAsUtf16AreRead) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  write("Acme/big-endian.txt", utf16(u"Zürich: I will send the plan to Bo.", true));
  write("Acme/little-endian.md", utf16(u"Zürich: I will send the deck to Ann.", false));
  // UTF-8 with its own byte-order mark. The expected text below starts at "Z", so the mark must be
  // stripped before sending.
  write("Acme/mark.md", "\xEF\xBB\xBFZürich: I will call Cy.");
  model.reply(extractionReply("Acme", commitmentJson("Send the plan to Bo")));
  model.reply(extractionReply("Acme", commitmentJson("Send the deck to Ann")));
  model.reply(extractionReply("Acme", commitmentJson("Call Cy")));
  EXPECT_EQ(sync(true).totalStaged(), 3);
  EXPECT_EQ(model.userTexts(), (std::vector<std::string>{"Zürich: I will send the plan to Bo.",
                                                         "Zürich: I will send the deck to Ann.",
                                                         "Zürich: I will call Cy."}));

  // A state saved by a build that skipped UTF-16 notes: they are read once more, then not.
  const auto stateFile = SyncStateStore(workspace).url(src);
  auto state = readJsonFile(stateFile).value;
  ASSERT_TRUE(state.is_object());
  // The erase count of 1 also proves that the first sync saved the flag; without that the rest of
  // the test would show nothing.
  EXPECT_EQ(state.erase("readsUtf16"), 1u);
  writeJsonFile(stateFile, state);
  model.reply(extractionReply("Acme", commitmentJson("Send the plan to Bo")));
  model.reply(extractionReply("Acme", commitmentJson("Send the deck to Ann")));
  // Only the two UTF-16 notes are read again; mark.md keeps its fingerprint and is not resent.
  // That makes 3 + 2 = 5 requests, and the next sync adds none because the flag has been saved
  // again.
  EXPECT_EQ(sync(true, "2026-06-24T11:00:00Z").changed, 2);
  EXPECT_EQ(model.requestCount(), 5u);
  EXPECT_EQ(sync(true, "2026-06-24T12:00:00Z").changed, 0);
  EXPECT_EQ(model.requestCount(), 5u);
}

// What a sync cannot read is said when it is new, not at every sync of the folder.
TEST_F(SyncEngineTest, WhatCannotBeReadIsSaidOnce) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  // Declared before the capture, which refers to it, so that it outlives the capture.
  std::vector<std::string> lines;
  ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });
  // Two different failures: here the name is not UTF-8, so the file cannot enter the state at all;
  // in the next one the name is fine but the bytes are not text.
  write("Acme/caf\xE9.md", "A name in Latin-1.");
  write("Acme/latin1.md", "caf\xE9 au lait");
  // Three syncs at 10:00, 11:00 and 12:00 must together log one line for each failure.
  for (int i = 0; i < 3; ++i) sync(true, "2026-06-24T1" + std::to_string(i) + ":00:00Z");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "lumo ⟫ spaces: a folder sync leaves out 1 file(s) whose name is not "
                       "valid UTF-8: rename them to have them read",
                       "lumo ⟫ spaces: a folder sync could not read 1 changed file(s) as text "
                       "(UTF-8 or UTF-16)"}));
  // The log gives counts only and must not reveal a file's name or contents.
  for (const auto& line : lines) EXPECT_FALSE(text::contains(line, "caf")) << line;

  lines.clear();
  // The count of badly named files goes from 1 to 2, which differs from the number saved in the
  // state, so the notice returns once. latin1.md is unchanged and stays silent.
  write("Acme/na\xEFve.md", "Another.");
  sync(true, "2026-06-24T14:00:00Z");
  sync(true, "2026-06-24T15:00:00Z");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "lumo ⟫ spaces: a folder sync leaves out 2 file(s) whose name is not "
                       "valid UTF-8: rename them to have them read"}));
  EXPECT_EQ(model.requestCount(), 0u);
}

TEST_F(SyncEngineTest, BySignalsOnlyAConfidentSwitchFilesAFile) {
  for (const std::string id : {"harbor", "meadow", "tie-a", "tie-b"})
    workspace.ensureSpace(id, Workspace::prettify(id), "client", CloudPolicy::cloudOK);
  const SignalsStore signals(workspace);
  signals.save({"harbor", {}, {}, {"/clients/harbor/*"}, {}, 1.0});
  signals.save({"meadow", {}, {}, {"/clients/meadow/"}, {}, 0.8});  // 0.72: below 0.75
  // Two spaces claim the same folder with equal weight, so neither wins and the file stays without
  // a space.
  signals.save({"tie-a", {}, {}, {"/shared/"}, {}, 1.0});
  signals.save({"tie-b", {}, {}, {"/shared/"}, {}, 1.0});
  write("clients/harbor/a.md", "Plan: I will send the harbor invoice to Ann.");
  write("clients/meadow/b.md", "Plan: I will send the meadow invoice to Bo.");
  write("shared/c.md", "Plan: I will send the shared invoice to Cy.");
  // One reply is enough: a file that no space claims is reported but not sent to the model.
  model.reply(extractionReply("Harbor", commitmentJson("Send the harbor invoice to Ann")));

  const auto report = sync(false);
  EXPECT_EQ(report.proposed, (std::vector<SyncFileResult>{
                                 {at("clients/harbor/a.md"), "harbor", 1},
                                 {at("clients/meadow/b.md"), std::nullopt, 0},
                                 {at("shared/c.md"), std::nullopt, 0},
                             }));
  EXPECT_EQ(model.requestCount(), 1u);
}

// The first sub-folder can name an existing space by display name or by id. Uppercase sorts before
// lowercase, which is why "Acme/" and "Meadow/" precede "acme.md" and "blue-harbor/" in the
// report.
TEST_F(SyncEngineTest, WithoutByFolderASubFolderNamedAfterASpaceFilesItsNotesThere) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  workspace.ensureSpace("blue-harbor", "Blue Harbor", "client", CloudPolicy::cloudOK);
  write("Acme/2026/a.md", "Plan: I will send the draft contract to Ann.");   // by display
  write("blue-harbor/b.md", "Plan: I will send the harbor invoice to Bo.");  // by id
  write("Meadow/c.md", "Plan: I will send the meadow invoice to Cy.");       // names no space
  // Resembles the space's id, but only a folder component counts, so the file is not filed.
  write("acme.md", "Plan: a note directly in the folder names no sub-folder.");
  model.reply(extractionReply("Acme", commitmentJson("Send the draft contract to Ann")));
  model.reply(extractionReply("Blue Harbor", commitmentJson("Send the harbor invoice to Bo")));

  const auto report = sync(false);
  EXPECT_EQ(report.proposed, (std::vector<SyncFileResult>{
                                 {at("Acme/2026/a.md"), "acme", 1},
                                 {at("Meadow/c.md"), std::nullopt, 0},
                                 {at("acme.md"), std::nullopt, 0},
                                 {at("blue-harbor/b.md"), "blue-harbor", 1},
                             }));
  EXPECT_EQ(staged("acme").size(), 1u);
  EXPECT_EQ(staged("blue-harbor").size(), 1u);
  // Only by folder does a sub-folder become a space of its own.
  EXPECT_EQ(workspace.listSpaces().size(), 2u);
}

// spaceFor is static and is called here on paths that were never created. "Notes2" begins with the
// text "Notes" yet is a different folder, so it must give no space.
TEST_F(SyncEngineTest, ByFolderContainmentIsByWholeComponents) {
  const auto sibling = (tmp / "Notes2/Acme/x.md").string();
  EXPECT_EQ(SyncEngine::spaceFor(sibling, src, true, {}), std::nullopt);
  EXPECT_EQ(SyncEngine::spaceFor((src / "Acme Co/2026/x.md").string(), src, true, {}), "acme-co");
  EXPECT_EQ(SyncEngine::spaceFor((src / "x.md").string(), src, true, {}), std::nullopt);
}

TEST_F(SyncEngineTest, AStateThatCannotBeSavedFailsTheSyncButKeepsWhatWasStaged) {
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::cloudOK);
  write("Acme/a.md", "Plan: I will send the draft contract to Ann.");
  // The folder has to exist before it can be locked; without this there would be nothing to make
  // read-only.
  fs::create_directories(workspace.agentDir());
  model.reply(extractionReply("Acme", commitmentJson("Send the draft contract to Ann")));
  test::ReadOnlyFolder locked(workspace.agentDir());
  // Permission bits do not stop a process running as root, so the test skips where the lock has no
  // effect.
  if (!locked.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  EXPECT_THROW(sync(true), Error);
  // Staging comes before the state is saved and is not undone when that save throws.
  EXPECT_EQ(staged("acme").size(), 1u);
}

}  // namespace
}  // namespace lumo
