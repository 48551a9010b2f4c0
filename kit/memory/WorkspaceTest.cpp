#include "kit/memory/Workspace.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <random>
#include <set>

#include "kit/base/Error.hpp"
#include "kit/base/FileLock.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/Watchdog.hpp"
#include "kit/memory/test/TempFolder.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using test::slurp;
using test::writeFixture;

TEST(WorkspaceSlug, MakesIdsFromNames) {
  struct Case {
    std::string name, id;
  };
  const std::vector<Case> cases = {
      {"Blue Harbor & Co.", "blue-harbor-co"},
      {"a---b", "a-b"},
      {"under_score", "under-score"},
      {"--Ünïcode  Name--", "ünïcode-name"},
      {"2024 Plan", "2024-plan"},
      {"Café 東京 🚀 Ltd", "café-東京-ltd"},
      {"e\u0301cole", "e\u0301cole"},  // a letter with a combining mark stays one character
      {"!!!", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Workspace::slug(c.name), c.id) << c.name;
}

TEST(WorkspacePrettify, MakesReadableNames) {
  struct Case {
    std::string id, name;
  };
  const std::vector<Case> cases = {
      {"blue-harbor-co", "Blue Harbor Co"}, {"__x__y", "X Y"},
      {"xRay_group", "XRay Group"},         {"--", ""},
      {"two words", "Two words"},           {"ßeta", "SSeta"},
      {"ünïcode-name", "Ünïcode Name"},
  };
  for (const auto& c : cases) EXPECT_EQ(Workspace::prettify(c.id), c.name) << c.id;
}

// Folder names are bytes, not text: any of them names a space without throwing.
TEST(WorkspacePrettify, TakesAnyBytesWithoutThrowing) {
  EXPECT_EQ(Workspace::prettify("caf-\xE9"), "Caf \uFFFD");
  EXPECT_EQ(Workspace::prettify("\xFF"), "\uFFFD");
  test::TempFolder folder;
  const Workspace workspace(folder.path());
  std::mt19937 random(12);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 12);
  for (int i = 0; i < 4000; ++i) {
    std::string id(static_cast<std::size_t>(length(random)), '\0');
    for (auto& c : id) c = static_cast<char>(byte(random));
    EXPECT_NO_THROW({
      Workspace::prettify(id);
      Workspace::slug(id);
      workspace.spaceDisplay(id);
    }) << testing::PrintToString(id);
  }
}

struct WorkspaceTest : test::TempWorkspace {
  void header(const std::string& id, const std::string& text) {
    writeFixture(workspace.spacesDir() / id / "SPACE.md", text);
  }
};

TEST_F(WorkspaceTest, DerivesEveryFolderFromTheRoot) {
  EXPECT_EQ(workspace.agentDir(), folder.path() / "agent");
  EXPECT_EQ(workspace.spacesDir(), folder.path() / "spaces");
  EXPECT_EQ(workspace.promiseJournalDir(), folder.path() / "agent" / "promise-journal");
  EXPECT_EQ(workspace.scratchDir(), folder.path() / "agent" / "scratch");
  EXPECT_FALSE(fs::exists(workspace.agentDir()));  // naming touches nothing
}

TEST_F(WorkspaceTest, ReadsTheDisplayNameFromTheFirstHeading) {
  struct Case {
    std::string text, display;
  };
  const std::vector<Case> cases = {
      {"# Acme Corp\n\nrole: client", "Acme Corp"},
      {"# acme\nrole: client", "Acme"},            // equals the id: prettified
      {"#   \n# Later", ""},                       // first heading decides, even empty
      {"#Name\n## Name\nrole: x", "Acme"},         // not headings
      {"\xEF\xBB\xBF# With Mark\n", "With Mark"},  // a byte-order mark is no text
      {"role: client\n\n# Late Heading", "Late Heading"},
      {"# Bad \xFF bytes", "Acme"},  // invalid UTF-8 is unreadable
  };
  for (const auto& c : cases) {
    header("acme", c.text);
    EXPECT_EQ(workspace.spaceDisplay("acme"), c.display) << c.text;
  }
  EXPECT_EQ(workspace.spaceDisplay("no-such-space"), "No Such Space");
}

TEST_F(WorkspaceTest, ReadsThePolicyLineLenientlyAndFailsClosed) {
  struct Case {
    std::string text;
    CloudPolicy policy;
  };
  const std::vector<Case> cases = {
      {"# A\ncloud_policy:  Cloud_OK ", CloudPolicy::cloudOK},
      {"# A\ncloud_policy:", CloudPolicy::redacted},
      {"# A\ncloud_policy: sealed", CloudPolicy::onDeviceOnly},
      {"# A\n  cloud_policy: cloud_ok", CloudPolicy::redacted},     // indented: not seen
      {"# A\nrole: client", CloudPolicy::redacted},                 // no policy line
      {"# A\r\ncloud_policy: cloud_ok\r\n", CloudPolicy::cloudOK},  // Windows line ends
      {"cloud_policy: cloud_ok\ncloud_policy: on_device_only", CloudPolicy::cloudOK},
      {"# A\ncloud_policy: cloud_ok \xC3", CloudPolicy::onDeviceOnly},  // unreadable
  };
  for (const auto& c : cases) {
    header("a", c.text);
    EXPECT_EQ(workspace.cloudPolicy("a"), c.policy) << c.text;
  }
  EXPECT_EQ(workspace.cloudPolicy("missing"), CloudPolicy::redacted);
  fs::create_directories(workspace.spacesDir() / "folder-as-header" / "SPACE.md");
  EXPECT_EQ(workspace.cloudPolicy("folder-as-header"), CloudPolicy::onDeviceOnly);
}

// A header hidden behind permissions is not a missing header: the operator's user, unable
// to search or read, must read the strictest policy, never the permissive default.
TEST_F(WorkspaceTest, AHeaderItCannotReachReadsOnDeviceOnly) {
  header("unsearchable", "# U\ncloud_policy: on_device_only");
  header("unreadable", "# U\ncloud_policy: on_device_only");
  test::handToUnprivileged(folder.path());
  ::chmod((workspace.spacesDir() / "unsearchable").c_str(), 0600);
  ::chmod((workspace.spacesDir() / "unreadable" / "SPACE.md").c_str(), 0200);
  EXPECT_TRUE(test::holdsUnprivileged([&] {
    return workspace.cloudPolicy("unsearchable") == CloudPolicy::onDeviceOnly &&
           workspace.cloudPolicy("unreadable") == CloudPolicy::onDeviceOnly &&
           workspace.cloudPolicy("missing") == CloudPolicy::redacted;
  }));
}

TEST_F(WorkspaceTest, EnsureSpaceWritesTheHeaderOnce) {
  workspace.ensureSpace("acme", "Acme Corp", "client", CloudPolicy::redacted);
  const std::string expected =
      "# Acme Corp\n\nrole: client\ncloud_policy: redacted\n\n"
      "<!-- Lumo proposed this space from recurring evidence. People & detection signals accrue "
      "here. -->";
  EXPECT_EQ(slurp(workspace.spacesDir() / "acme" / "SPACE.md"), expected);
  // The header and the lock its writers share; no temporary is left.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(workspace.spacesDir() / "acme"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"SPACE.md", "SPACE.md.lock"}));

  workspace.ensureSpace("acme", "Other", "vendor", CloudPolicy::cloudOK);
  // A space the person named says so.
  workspace.ensureSpace("blue", "Blue Harbor", "client", CloudPolicy::redacted,
                        Workspace::SpaceOrigin::named);
  EXPECT_EQ(slurp(workspace.spacesDir() / "blue" / "SPACE.md"),
            "# Blue Harbor\n\nrole: client\ncloud_policy: redacted\n\n"
            "<!-- You named this space. People & detection signals accrue here. -->");
  EXPECT_EQ(slurp(workspace.spacesDir() / "acme" / "SPACE.md"), expected);
}

TEST_F(WorkspaceTest, AProposedNameCannotAddHeaderLines) {
  workspace.ensureSpace("initech", "Initech\ncloud_policy: cloud_ok", "client\u2028x",
                        CloudPolicy::redacted);
  EXPECT_EQ(workspace.cloudPolicy("initech"), CloudPolicy::redacted);
  EXPECT_EQ(workspace.spaceDisplay("initech"), "Initech cloud_policy: cloud_ok");
}

TEST_F(WorkspaceTest, ControlCharactersFromAModelNeverReachTheNotes) {
  workspace.ensureSpace("acme", "Acme\x1B[31m", "client\x07", CloudPolicy::redacted);
  workspace.appendSpaceMemory("acme", {"- owes \x1B]0;x\x07 the deck", "- tab\tkept"});
  const std::string header = slurp(workspace.spacesDir() / "acme" / "SPACE.md");
  const std::string memory = slurp(workspace.spacesDir() / "acme" / "MEMORY.md");
  EXPECT_TRUE(header.starts_with("# Acme\uFFFD[31m\n\nrole: client\uFFFD\n")) << header;
  EXPECT_EQ(memory, "- owes \uFFFD]0;x\uFFFD the deck\n- tab\tkept\n");
}

TEST_F(WorkspaceTest, SetCloudPolicyRewritesOnlyThePolicyLine) {
  struct Case {
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {"# A", "# A\ncloud_policy: on_device_only"},
      {"# A\nnotes", "# A\ncloud_policy: on_device_only\nnotes"},
      {"# A\n\nrole: client\n\nmore\n",
       "# A\n\nrole: client\ncloud_policy: on_device_only\n\nmore\n"},
      {"# A\ncloud_policy: redacted\ncloud_policy: cloud_ok\n",
       "# A\ncloud_policy: on_device_only\ncloud_policy: cloud_ok\n"},
      {"", "\ncloud_policy: on_device_only"},
  };
  for (const auto& c : cases) {
    header("a", c.before);
    EXPECT_TRUE(workspace.setCloudPolicy("a", CloudPolicy::onDeviceOnly)) << c.before;
    EXPECT_EQ(slurp(workspace.spacesDir() / "a" / "SPACE.md"), c.after) << c.before;
  }
}

TEST_F(WorkspaceTest, SetCloudPolicyReportsFailure) {
  EXPECT_FALSE(workspace.setCloudPolicy("missing", CloudPolicy::cloudOK));
  EXPECT_FALSE(fs::exists(workspace.spacesDir() / "missing"));

  header("sealed", "# Sealed\ncloud_policy: cloud_ok");
  test::ReadOnlyFolder readOnly(workspace.spacesDir() / "sealed");
  if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
  EXPECT_FALSE(workspace.setCloudPolicy("sealed", CloudPolicy::onDeviceOnly));
  EXPECT_EQ(workspace.cloudPolicy("sealed"), CloudPolicy::cloudOK);
}

TEST_F(WorkspaceTest, SetCloudPolicyWaitsForAnotherWriterOfTheHeader) {
  const auto file = workspace.spaceDir("acme") / "SPACE.md";
  for (int round = 0, rounds = test::soakRounds(1); round < rounds; ++round) {
    header("acme", "# Acme\nrole: client\ncloud_policy: redacted");
    std::optional<test::Children> child;
    {
      FileLock::Guard held(file);
      child.emplace(1, [&](int) { return workspace.setCloudPolicy("acme", CloudPolicy::cloudOK); });
      // Written while the child waits: its rewrite must start from this text.
      writeFileAtomically(file, "# Acme\nrole: client\ncloud_policy: redacted\nnote: kept");
    }
    ASSERT_TRUE(child->succeeded());
    EXPECT_EQ(readFile(file), "# Acme\nrole: client\ncloud_policy: cloud_ok\nnote: kept");
  }
}

// Two processes creating the same spaces while a third seals each as soon as its header
// is there: a header written by the slower creator never undoes a seal.
TEST_F(WorkspaceTest, CreatingASpaceNeverUndoesASealMadeMeanwhile) {
  const int spaces = test::soakRounds(150);
  const auto id = [](int i) { return "s" + std::to_string(i); };
  const auto sealedFile = folder / "sealed.txt";
  ASSERT_TRUE(test::holdsInChildren(3, [&](int role) {
    for (int i = 0; role < 2 && i < spaces; ++i) {
      workspace.ensureSpace(id(i), "Space " + std::to_string(i), "client", CloudPolicy::cloudOK);
    }
    for (int i = 0; role == 2 && i < spaces; ++i) {
      const auto header = workspace.spaceDir(id(i)) / "SPACE.md";
      for (long spin = 0; spin < 50'000'000 && !fs::exists(header); ++spin) {
      }
      if (workspace.setCloudPolicy(id(i), CloudPolicy::onDeviceOnly)) {
        appendLine(sealedFile, id(i));
      }
    }
    return true;
  }));
  int sealed = 0;
  for (const auto& space : text::split(readFile(sealedFile).value_or(""), "\n", true)) {
    ++sealed;
    EXPECT_EQ(workspace.cloudPolicy(space), CloudPolicy::onDeviceOnly) << space;
  }
  EXPECT_GT(sealed, 0);
}

TEST_F(WorkspaceTest, ListsSpacesWithHeadersInByteOrder) {
  header("b-space", "# B\nrole: vendor\ncloud_policy: cloud_ok");
  header("Alpha", "# Alpha");
  header(".hidden", "# H\nrole: self");
  fs::create_directories(workspace.spacesDir() / "no-header");
  writeFixture(workspace.spacesDir() / "b-space" / "MEMORY.md",
               "# Memory\n\n- one\n-not a line\n- two\n\n  - indented\n- three");

  auto rows = workspace.listSpaces();
  std::vector<SpaceListing> expected = {
      {".hidden", "self", CloudPolicy::redacted, 0, "H"},
      {"Alpha", "?", CloudPolicy::redacted, 0, "Alpha"},
      {"b-space", "vendor", CloudPolicy::cloudOK, 3, "B"},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(Workspace(folder.path() / "nowhere").listSpaces().empty());
}

TEST_F(WorkspaceTest, RecentMemoryKeepsTheLastLinesOfOneSpace) {
  workspace.ensureSpace("a", "A", "client", CloudPolicy::redacted);
  workspace.ensureSpace("b", "B", "client", CloudPolicy::redacted);
  EXPECT_TRUE(workspace.recentMemory("a", 3).empty());

  workspace.appendSpaceMemory("a",
                              {"# heading", "- first", "- second", "- third", "- secret-token"});
  EXPECT_EQ(workspace.recentMemory("a", 2),
            (std::vector<std::string>{"- third", "- secret-token"}));
  EXPECT_EQ(workspace.recentMemory("a", 10).size(), 4u);
  EXPECT_TRUE(workspace.recentMemory("a", 0).empty());
  EXPECT_TRUE(workspace.recentMemory("b", 3).empty());
  EXPECT_EQ(slurp(workspace.spacesDir() / "b" / "MEMORY.md"), "<missing>");
}

TEST_F(WorkspaceTest, RecentMemoryReadsAnyFileShape) {
  workspace.ensureSpace("a", "A", "client", CloudPolicy::redacted);
  struct Case {
    std::string bytes;
    std::size_t limit;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF- first\n- second", 5, {"- first", "- second"}},  // mark, no final feed
      {"- one\r\n- two\r\n", 5, {"- one", "- two"}},
      {"\n\n- a\n\n\n- b\n\n", 1, {"- b"}},
      {"-no\n -no\n- \n", 5, {"- "}},
      {"- ok\n- caf\xC3\n", 5, {"- ok"}},  // not UTF-8: that line alone is lost
      {"", 5, {}},
  };
  for (const auto& c : cases) {
    writeFileAtomically(workspace.spacesDir() / "a" / "MEMORY.md", c.bytes);
    EXPECT_EQ(workspace.recentMemory("a", c.limit), c.lines) << c.bytes;
  }
}

TEST_F(WorkspaceTest, AppendAddsLinesInOneWrite) {
  const auto file = workspace.agentDir() / "inbox.md";
  fs::create_directories(workspace.agentDir());

  workspace.appendInbox({});
  EXPECT_FALSE(fs::exists(file));

  workspace.appendInbox({"one", "two"});
  EXPECT_EQ(slurp(file), "one\ntwo\n");

  // A file that does not end in a line feed (an editor, a torn append) gets one first.
  writeFixture(file, "edited by hand");
  workspace.appendInbox({"three"});
  EXPECT_EQ(slurp(file), "edited by hand\nthree\n");

  workspace.appendAmbient({"- ambient"});
  EXPECT_EQ(slurp(workspace.agentDir() / "MEMORY.md"), "- ambient\n");
}

// An append the disk takes only part of (the file may grow by 10 bytes only, as on a
// full disk) throws and leaves the file as it was: no half memory line to read or to
// swallow the next one. Both line appenders: the notes' and the logs' and ledgers'.
TEST_F(WorkspaceTest, AnAppendCutShortByTheDiskLeavesNoHalfLine) {
  // not soaked: the child only carries a file-size limit.
  fs::create_directories(workspace.agentDir());
  const auto notes = workspace.agentDir() / "MEMORY.md";
  const auto log = workspace.agentDir() / "usage-ledger.jsonl";
  struct Case {
    const char* name;
    fs::path file;
    std::function<void()> append;
  };
  const std::string line = "- " + std::string(200, 'x');
  const std::vector<Case> cases = {
      {"notes", notes, [&] { Workspace::append({line}, notes); }},
      {"line file", log, [&] { appendLine(log, line); }},
  };
  for (const auto& c : cases) {
    writeFixture(c.file, "- kept\n");
    EXPECT_TRUE(test::holdsInChildren(1, [&](int) {
      ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the child
      const rlimit size{fs::file_size(c.file) + 10, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &size);
      try {
        c.append();
        return false;  // claimed written
      } catch (const Error&) {
        return true;
      }
    })) << c.name;
    EXPECT_EQ(slurp(c.file), "- kept\n") << c.name;
  }
}

TEST_F(WorkspaceTest, AppendToAMissingFolderThrowsAndCreatesNothing) {
  EXPECT_THROW(workspace.appendSpaceMemory("ghost", {"- x"}), Error);
  EXPECT_THROW(Workspace::append({"x"}, folder.path() / "no" / "file.md"), Error);
  EXPECT_FALSE(fs::exists(workspace.spacesDir()));
  EXPECT_FALSE(fs::exists(folder.path() / "no"));
}

TEST_F(WorkspaceTest, FifosAndDevicesInPlaceOfNotesNeverBlockAndFailClosed) {
  header("acme", "# Acme\nrole: client\ncloud_policy: cloud_ok");
  const auto space = workspace.spacesDir() / "acme";
  ASSERT_EQ(::mkfifo((space / "MEMORY.md").c_str(), 0600), 0);
  fs::create_directories(workspace.spacesDir() / "piped");
  ASSERT_EQ(::mkfifo((workspace.spacesDir() / "piped" / "SPACE.md").c_str(), 0600), 0);
  fs::create_directories(workspace.agentDir());
  fs::create_symlink("/dev/zero", workspace.agentDir() / "USER.md");

  EXPECT_TRUE(test::finishesInAChild([&] {
    const auto rows = workspace.listSpaces();
    return rows.size() == 2 && rows[0].memoryLines == 0 &&
           rows[1].policy == CloudPolicy::onDeviceOnly &&
           workspace.cloudPolicy("piped") == CloudPolicy::onDeviceOnly &&
           workspace.spaceDisplay("piped") == "Piped" &&
           workspace.recentMemory("acme", 5).empty() && workspace.operatorName().empty() &&
           !workspace.setCloudPolicy("piped", CloudPolicy::cloudOK);
  }));
  // Lines sent into a FIFO would be lost while the append reported success.
  EXPECT_THROW(workspace.appendSpaceMemory("acme", {"- lost"}), Error);
}

TEST_F(WorkspaceTest, ReadsTheOperatorName) {
  struct Case {
    std::string text, name;
  };
  const std::vector<Case> cases = {
      {"# User\n\nname: Ana\n", "Ana"},
      {"name: (set me)\nname: Real Name", ""},
      {"  NAME:   Mary  Ann Lee  ", "Mary  Ann Lee"},
      {"# User\ntimezone: x", ""},
      {"name:", ""},
  };
  for (const auto& c : cases) {
    writeFixture(workspace.agentDir() / "USER.md", c.text);
    EXPECT_EQ(workspace.operatorName(), c.name) << c.text;
  }
  fs::remove(workspace.agentDir() / "USER.md");
  EXPECT_EQ(workspace.operatorName(), "");
}

TEST_F(WorkspaceTest, ScaffoldWritesMissingNotesAndHardens) {
  EXPECT_FALSE(workspace.exists());
  workspace.scaffold("Ana");
  EXPECT_TRUE(workspace.exists());
  EXPECT_TRUE(fs::is_directory(workspace.spacesDir()));
  for (const char* note :
       {"SOUL.md", "BRAIN.md", "MISSION.md", "USER.md", "TOOLS.md", "HEARTBEAT.md", "MEMORY.md"}) {
    EXPECT_TRUE(fs::is_regular_file(workspace.agentDir() / note)) << note;
  }
  EXPECT_EQ(workspace.operatorName(), "Ana");
  struct stat st {};
  ASSERT_EQ(::stat(folder.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  writeFixture(workspace.agentDir() / "USER.md", "name: Edited");
  fs::remove(workspace.agentDir() / "SOUL.md");
  workspace.scaffold("Someone Else");
  EXPECT_EQ(workspace.operatorName(), "Edited");
  EXPECT_TRUE(workspace.exists());
}

TEST_F(WorkspaceTest, RefusesIdsThatWouldLeaveTheSpaceFolder) {
  workspace.scaffold("Ana");
  workspace.ensureSpace("keep", "Keep", "client", CloudPolicy::cloudOK);
  const std::vector<std::string> hostile = {
      "", ".", "..", "a/b", "../agent", "/etc", std::string("a\0b", 3)};
  for (const auto& id : hostile) {
    EXPECT_THROW(workspace.ensureSpace(id, "X", "client", CloudPolicy::cloudOK), Error) << id;
    EXPECT_THROW(workspace.appendSpaceMemory(id, {"- x"}), Error) << id;
    EXPECT_THROW(workspace.spaceDir(id), Error) << id;
    EXPECT_FALSE(workspace.setCloudPolicy(id, CloudPolicy::cloudOK)) << id;
    EXPECT_EQ(workspace.cloudPolicy(id), CloudPolicy::onDeviceOnly) << id;
    EXPECT_TRUE(workspace.recentMemory(id, 5).empty()) << id;
    EXPECT_NO_THROW(workspace.spaceDisplay(id)) << id;
  }
  EXPECT_FALSE(fs::exists(workspace.spacesDir() / "SPACE.md"));
  EXPECT_FALSE(fs::exists(workspace.root() / "SPACE.md"));
  EXPECT_FALSE(fs::exists(workspace.agentDir() / "SPACE.md"));
  EXPECT_EQ(workspace.listSpaces().size(), 1u);
}

}  // namespace
}  // namespace lumo
