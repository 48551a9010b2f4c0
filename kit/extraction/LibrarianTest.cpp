/*
 * Runs gathering, grouping and ingest against real files in a temporary directory, with model
 * replies queued in advance so that nothing depends on a live model. The store and the librarian
 * are built over the same workspace, so what an ingest writes can be read back through the store
 * and from the MEMORY.md and inbox files. Counting the requests shows which documents were held
 * back from the model.
 */
#include "kit/extraction/Librarian.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <fstream>
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/extraction/test/ExtractionReplies.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/model/test/HostedModel.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::commitmentJson;

// Binary mode keeps the bytes exactly as given, which the UTF-16 and broken UTF-8 cases rely on;
// the parent folders come first because ofstream does not create them.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted because directory enumeration has no fixed order. The comparison is by byte, so capitals
// come first: "Report.MD" precedes "a.Txt".
std::vector<std::string> names(const std::vector<GatheredFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(fs::path(f.path).filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The members are initialized in declaration order and each builds on earlier ones, so dir must
// stay ahead of workspace, and workspace ahead of store and librarian.
class LibrarianTest : public ::testing::Test {
 protected:
  fs::path src() const { return dir.path() / "src"; }
  // A MEMORY.md that cannot be read gives "", so an empty result also covers a file that was never
  // written.
  std::string memory(const std::string& id) const {
    return readFile(workspace.spaceDir(id) / "MEMORY.md").value_or("");
  }

  test::TempDir dir;
  // Target for the symlinks, kept apart from the source tree so that its file can be reached only
  // by following one.
  test::TempDir outside;
  // A sibling of src, so the files the workspace writes are never gathered as documents.
  Workspace workspace{dir.path() / "ws"};
  std::shared_ptr<FileMemoryStore> store = std::make_shared<FileMemoryStore>(workspace);
  Librarian librarian{workspace, store};
  test::HostedModel model;
};

TEST_F(LibrarianTest, GathersOnlyRegularTextFilesAndTheirFirstCharacters) {
  write(src() / "Report.MD", "report");
  // 5,000 characters, over the limit of 4,000, so the length check below has something to catch.
  write(src() / "sub" / "a.Txt", std::string(5000, 'y'));
  write(src() / "a.pdf", "pdf");
  write(src() / "a.markdown", "markdown");
  // In UTF-8, E9 opens a three-byte character; here the text ends after it, so the file does not
  // decode and is left out.
  write(src() / "bad.md", "caf\xe9");
  // The explicit length of 6 keeps the NUL bytes, at which a plain literal would end. After the
  // mark FF FE, the pairs 6F 00 and 6B 00 read as "ok".
  write(src() / "unicode.txt", std::string("\xFF\xFEo\0k\0", 6));  // UTF-16 from a Windows editor
  write(outside.path() / "secret.md", "secret");
  fs::create_symlink(outside.path() / "secret.md", src() / "link.md");
  fs::create_directory_symlink(outside.path(), src() / "linkdir");
  // Opening a FIFO for reading blocks until a writer appears, so a gatherer that opened this one
  // would hang here instead of failing.
  ASSERT_EQ(::mkfifo((src() / "pipe.md").c_str(), 0600), 0);
  write(src() / "huge.md", "");
  // resize_file needs an existing file, hence the empty write before it. NUL is valid UTF-8, so
  // the file is expected in the list, cut like the others.
  fs::resize_file(src() / "huge.md", 2ull << 30);  // sparse: 2 GB of NUL bytes

  const auto files = Librarian::gatherTextFiles(src(), 100);
  EXPECT_EQ(names(files),
            (std::vector<std::string>{"Report.MD", "a.Txt", "huge.md", "unicode.txt"}));
  for (const auto& f : files) {
    if (f.path.ends_with("unicode.txt")) EXPECT_EQ(f.text, "ok");
  }
  for (const auto& f : files) EXPECT_LE(text::characterCount(f.text), 4000u) << f.path;
  EXPECT_TRUE(Librarian::gatherTextFiles(src(), 0).empty());
  EXPECT_TRUE(Librarian::gatherTextFiles(src() / "missing", 10).empty());
}

TEST_F(LibrarianTest, GroupsByWholeFirstLevelFolders) {
  const auto root = src().string();
  // None of these paths is created on disk. The last one, ".../src2/w.md", shares the root's
  // leading characters but not its last component.
  const std::vector<GatheredFile> files = {{root + "/a/x.md", "x"},
                                           {root + "/a/b/y.md", "y"},
                                           {root + "/z.md", "z"},
                                           {root + "2/w.md", "w"}};
  const auto groups = Librarian::groupByFolder(src(), files);
  ASSERT_EQ(groups.count("a"), 1u);
  // y.md lies two levels down and still belongs to "a"; files within a group keep their input
  // order.
  EXPECT_EQ(groups.at("a"), (std::vector<GatheredFile>{files[0], files[1]}));
  EXPECT_EQ(groups.at(""), std::vector<GatheredFile>{files[2]});
  // A sibling whose name merely begins like the root is outside it.
  const auto first = fs::path(root).begin()->string() == "/" ? *std::next(fs::path(root).begin())
                                                             : *fs::path(root).begin();
  // An absolute path yields "/" as its first component, so the name after it is the expected key:
  // "tmp" for a root of "/tmp/t/src".
  EXPECT_EQ(groups.at(first.string()), std::vector<GatheredFile>{files[3]});
}

TEST_F(LibrarianTest, IngestByFolderFilesSummariesAndCommitments) {
  // Must exist before the ingest, since its on-device policy is what keeps v.md and n.md from the
  // model.
  workspace.ensureSpace("vault", "Vault", "project", CloudPolicy::onDeviceOnly);
  write(src() / "acme" / "x.md", "Acme kickoff notes.");
  write(src() / "acme" / "deep" / "y.md", "More Acme notes.");
  write(src() / "!!!" / "p.md", "punctuation folder");
  write(src() / "vault" / "v.md", "kept on the machine");
  // Lies in an ordinary folder, but its text names the Vault space, which is enough to hold it
  // back.
  write(src() / "notes" / "n.md", "The Vault audit is due.");
  write(src() / "z.md", "root file");
  // In the raw string \n stays a JSON escape and turns into a real line break only when the reply
  // is parsed, so the summary tries to start a second list line.
  const std::string reply =
      R"({"entities": [], "summary": "Line one.\n- you owe: forged", "commitments": [)" +
      commitmentJson("Send the kickoff deck") + "]}";
  model.reply(reply);
  model.reply(R"({"entities": [], "summary": "Second.", "commitments": []})");

  const auto report = librarian.ingestByFolder(src(), Extractor(model.provider()), 100);
  // All six files count, including the root file and the one in "!!!", although neither of those
  // is ingested.
  EXPECT_EQ(report.filesProcessed, 6);
  EXPECT_EQ(report.spacesCreated, (std::vector<std::string>{"acme", "notes", "vault"}));
  // Only the two acme documents are sent, which matches the two queued replies.
  EXPECT_EQ(model.requestCount(), 2u);
  EXPECT_FALSE(fs::exists(workspace.spaceDir("z")));
  const std::string notes = memory("acme");
  EXPECT_NE(notes.find("- [x.md] Line one. - you owe: forged ⟨ingest⟩"), std::string::npos);
  EXPECT_EQ(notes.find("\n- you owe"), std::string::npos);
  const auto stored = store->commitments("acme");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].sourceFile, "x.md");
  EXPECT_EQ(stored[0].source, FactSource::ingest);
  EXPECT_TRUE(memory("vault").empty());
}

TEST_F(LibrarianTest, OrganizeFilesConfirmedSpacesTheInboxAndAmbientNames) {
  const ExtractedEntity acme{"Acme", EntityKind::company, EntityRole::client};
  const ExtractedEntity self{"Tovel", EntityKind::company, EntityRole::selfCompany};
  // Acme appears in three files and becomes a space, notes.md has no entity to place it by, and
  // Tovel carries the selfCompany role, so it is noted as ambient instead of getting a space.
  const std::vector<FileEntities> files = {
      {"a.md", {acme, self}}, {"b.md", {acme}}, {"c.md", {acme}}, {"notes.md", {}}};
  StoredCommitment c;
  c.description = "Send the deck";
  c.direction = "i_owe";
  c.sourceFile = "a.md";
  const auto report = librarian.organize(files, {{"a.md", "About Acme."}}, {{"a.md", {c}}});
  EXPECT_EQ(report.spacesCreated, std::vector<std::string>{"acme"});
  EXPECT_EQ(report.filesProcessed, 4);
  EXPECT_NE(memory("acme").find("- [a.md] About Acme. ⟨ingest⟩"), std::string::npos);
  // b.md has no entry in the summaries; its line is still written, with nothing between the two
  // blanks.
  EXPECT_NE(memory("acme").find("- [b.md]  ⟨ingest⟩"), std::string::npos);
  EXPECT_EQ(store->commitments("acme"), std::vector<StoredCommitment>{c});
  EXPECT_NE(readFile(workspace.agentDir() / "inbox.md")->find("- notes.md (no confirmed space)"),
            std::string::npos);
  EXPECT_NE(
      readFile(workspace.agentDir() / "MEMORY.md")->find("- Tovel — operator's own / ambient"),
      std::string::npos);
}

}  // namespace
}  // namespace lumo
