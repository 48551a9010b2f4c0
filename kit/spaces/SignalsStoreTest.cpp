/*
 * Runs the signals store, the rule that learns a signal from a frame, and the signals cache
 * against real files in temporary folders. The store tests write a space's signals.json through
 * save, update, seedIfAbsent or by hand, then check what load and all make of it. The cache tests
 * treat the store's all() as the truth: after a change on disk the cache must give the same list,
 * while its fileReads and checks counters show how little work that took. Two store tests use
 * child processes, to cover concurrent updates and writers killed mid-save.
 */
#include "kit/spaces/SignalsStore.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <thread>
#include "kit/base/Error.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Json.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/spaces/SignalsCache.hpp"

namespace lumo {
namespace {

SpaceSignals signalsFor(const std::string& id) {
  return SpaceSignals{id, {id + ".com"}, {"Title " + id}, {"/clients/" + id + "*"}, {id + "@x.com"},
                      0.8};
}

// Writes the header alone. A space is listed by all() when it has both this file and a
// signals.json that decodes, so tests can leave out either half.
void makeSpace(const test::TempDir& dir, const std::string& id) {
  writeFileAtomically(dir / ("spaces/" + id + "/SPACE.md"), "# " + id + "\n");
}

// Keeps the order of the input, so comparing the result checks the order of the list as well as
// its members.
std::vector<std::string> idsOf(const std::vector<SpaceSignals>& all) {
  std::vector<std::string> ids;
  for (const auto& s : all) ids.push_back(s.spaceID);
  return ids;
}

TEST(SignalsStore, AllSkipsWhatDoesNotDecodeAndKeepsNameOrder) {
  test::TempDir dir;
  const SignalsStore store{Workspace(dir.path())};
  // The ids are created out of name order, so a sorted result cannot come from creation order.
  // "nofile" never gets a signals.json.
  for (const std::string id : {"zeta", "alpha", "mid", "nofile"}) makeSpace(dir, id);
  store.save(signalsFor("zeta"));
  store.save(signalsFor("alpha"));
  // Still valid JSON, but with a required key gone: this tests decoding, not parsing.
  Json noWeight = Json(signalsFor("mid"));
  noWeight.erase("weight");
  writeFileAtomically(dir / "spaces/mid/signals.json", noWeight.dump());
  // Signals without a SPACE.md beside them are not a space.
  store.save(signalsFor("orphan"));

  EXPECT_EQ(idsOf(store.all()), (std::vector<std::string>{"alpha", "zeta"}));
  EXPECT_EQ(store.load("mid"), std::nullopt);
  // load does not ask for a SPACE.md; all() does. The orphan therefore reads back by id although
  // the list leaves it out.
  EXPECT_EQ(store.load("orphan"), signalsFor("orphan"));
  // A refused id reads as absent here, whereas save throws for one.
  EXPECT_EQ(store.load(".."), std::nullopt);
  EXPECT_TRUE(SignalsStore(Workspace(dir.path() / "nothing")).all().empty());
}

TEST(SignalsStore, HostileFilesReadAsAbsent) {
  // signals.json is the operator's to edit: whatever stands there, reading it must
  // neither block the resolver (a FIFO), nor read forever (a device), nor hand out an
  // id that escapes the spaces folder.
  test::TempDir dir;
  const Workspace workspace(dir.path());
  const SignalsStore store(workspace);
  // Each folder gets its header, so when all() leaves one out the cause is its signals.json and
  // not a missing SPACE.md.
  for (const std::string id : {"fifo", "device", "escape", "folder", "ok"}) makeSpace(dir, id);
  store.save(signalsFor("ok"));
  // Opening a FIFO to read blocks until a writer appears, and none does here: a plain open would
  // hang the test.
  ASSERT_EQ(::mkfifo((dir.path() / "spaces/fifo/signals.json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "spaces/device/signals.json");
  std::filesystem::create_directory(dir.path() / "spaces/folder/signals.json");
  // The folder name "escape" is valid; it is the spaceID inside the file that is not. load must
  // check the id it decoded as well as the id it was asked for.
  for (const std::string escaping : {"../../agent", "", "a/b"}) {
    writeFileAtomically(dir / "spaces/escape/signals.json", Json(signalsFor(escaping)).dump());
    EXPECT_EQ(store.load("escape"), std::nullopt) << escaping;
  }

  for (const std::string id : {"fifo", "device", "folder"})
    EXPECT_EQ(store.load(id), std::nullopt) << id;
  // "escape" still holds the last file of the loop, with the id "a/b", so the list has to skip it
  // too.
  EXPECT_EQ(idsOf(store.all()), std::vector<std::string>{"ok"});
  SignalsCache cache(workspace);
  EXPECT_EQ(cache.all(), store.all());

  // Seeding sets the odd file aside rather than writing through it.
  store.seedIfAbsent("fifo", "Fifo");
  // A seed is the title as the sole title substring, empty lists elsewhere and weight 1.0. Reading
  // it back also shows that a regular file now stands where the FIFO was.
  EXPECT_EQ(store.load("fifo"), (SpaceSignals{"fifo", {}, {"Fifo"}, {}, {}, 1.0}));
}

TEST(SignalsStore, DecodingIsStrict) {
  // Each file is paired with whether it must decode. An unknown key is tolerated, but a missing
  // spaceID, a weight given as a string, a bare string in place of a list or a number inside a
  // list costs the whole file: load returns nothing rather than a partly filled value.
  const std::vector<std::pair<std::string, bool>> files = {
      {R"({"spaceID":"a","domains":[],"titleSubstrings":[],"pathGlobs":[],"people":[],"weight":1,"extra":true})",
       true},
      {R"({"spaceID":"a","domains":[],"titleSubstrings":[],"pathGlobs":[],"people":[],"weight":"1"})",
       false},
      {R"({"spaceID":"a","domains":"a.com","titleSubstrings":[],"pathGlobs":[],"people":[],"weight":1})",
       false},
      {R"({"spaceID":"a","domains":[1],"titleSubstrings":[],"pathGlobs":[],"people":[],"weight":1})",
       false},
      {R"({"domains":[],"titleSubstrings":[],"pathGlobs":[],"people":[],"weight":1})", false},
      {"not json", false},
  };
  test::TempDir dir;
  const SignalsStore store{Workspace(dir.path())};
  for (const auto& [bytes, decodes] : files) {
    writeFileAtomically(dir / "spaces/a/signals.json", bytes);
    EXPECT_EQ(store.load("a").has_value(), decodes) << bytes;
  }
}

TEST(SignalsStore, SavesSortedPrettyJsonIntoANewFolder) {
  test::TempDir dir;
  const SignalsStore store{Workspace(dir.path())};
  store.save(signalsFor("acme"));
  const std::string bytes = readFile(dir / "spaces/acme/signals.json").value();
  // Comparing where the keys first appear shows alphabetical order without fixing the exact layout
  // of the file.
  EXPECT_LT(bytes.find("\"domains\""), bytes.find("\"pathGlobs\""));
  EXPECT_LT(bytes.find("\"titleSubstrings\""), bytes.find("\"weight\""));
  // JSON escapes line breaks inside strings, so a raw newline can only come from the formatting.
  EXPECT_NE(bytes.find('\n'), std::string::npos);
  EXPECT_EQ(store.load("acme"), signalsFor("acme"));
  EXPECT_THROW(store.save(signalsFor("")), Error);
  EXPECT_THROW(store.save(signalsFor("a/b")), Error);
}

TEST(SignalsStore, SeedsOnlyWhatIsAbsent) {
  test::TempDir dir;
  const SignalsStore store{Workspace(dir.path())};

  store.seedIfAbsent("new", "New Co");
  EXPECT_EQ(store.load("new"), (SpaceSignals{"new", {}, {"New Co"}, {}, {}, 1.0}));

  // The key order and the one-line layout differ from what save writes. A seed that decoded and
  // saved this file again would change its bytes, which is why the check below compares raw text.
  const std::string handWritten =
      R"({ "weight": 2, "spaceID": "kept", "domains": ["k.com"], "titleSubstrings": [], "pathGlobs": [], "people": [] })";
  writeFileAtomically(dir / "spaces/kept/signals.json", handWritten);
  store.seedIfAbsent("kept", "Kept");
  EXPECT_EQ(readFile(dir / "spaces/kept/signals.json"), handWritten);

  // An empty title is still seeded as one entry, not dropped.
  store.seedIfAbsent("blank", "");
  EXPECT_EQ(store.load("blank")->titleSubstrings, std::vector<std::string>{""});

  // A hand edit that lost a key is set aside, not overwritten.
  const std::string broken = R"({"spaceID":"b","domains":["b.com"]})";
  writeFileAtomically(dir / "spaces/broken/signals.json", broken);
  store.seedIfAbsent("broken", "Broken");
  EXPECT_EQ(store.load("broken")->titleSubstrings, std::vector<std::string>{"Broken"});
  int asides = 0;
  // Only the prefix of the set-aside name is matched, since the rest varies. There must be exactly
  // one such file, and it must hold the operator's bytes unchanged.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "spaces/broken")) {
    if (entry.path().filename().string().starts_with("signals.json.corrupt-")) {
      ++asides;
      EXPECT_EQ(readFile(entry.path()), broken);
    }
  }
  EXPECT_EQ(asides, 1);
}

// Processes changing one space's signals at once, each through a read-modify-write, as a
// merge's union and a seed do: every change lands.
TEST(SignalsStore, UpdatesFromProcessesAtOnceLoseNothing) {
  constexpr int kProcesses = 3;
  const int kChanges = test::soakRounds(40);
  test::TempDir dir;
  const SignalsStore store{Workspace(dir.path())};
  makeSpace(dir, "acme");
  ASSERT_TRUE(test::holdsInChildren(kProcesses, [&](int p) {
    for (int i = 0; i < kChanges; ++i) {
      // The new value is built from the one handed to the callback, not from an earlier load. With
      // a separate load and save, two children could start from the same contents and the later
      // save would drop the other's domain.
      store.update("acme", [&](const std::optional<SpaceSignals>& current) {
        SpaceSignals next = current.value_or(SpaceSignals{"acme", {}, {}, {}, {}, 1.0});
        next.domains.push_back(std::to_string(p) + "-" + std::to_string(i) + ".com");
        return std::optional<SpaceSignals>(next);
      });
      // This child has just updated the file, so the seed must find it and do nothing. A seed that
      // took a file being replaced for an absent one would wipe the domains gathered so far.
      store.seedIfAbsent("acme", "Acme");
    }
    return true;
  }));
  const auto signals = store.load("acme");
  ASSERT_TRUE(signals);
  // Each domain is unique, such as "2-17.com" for child 2 and change 17, so the count equals the
  // number of updates that landed. With 40 changes in each of the 3 children that is 120.
  EXPECT_EQ(signals->domains.size(), static_cast<std::size_t>(kProcesses * kChanges));
}

// A save killed mid-write leaves its hidden temporary; the next save takes it away.
TEST(SignalsStore, ASaveRemovesTheTemporariesOfKilledSaves) {
  test::TempDir dir;
  const SignalsStore store{Workspace(dir.path())};
  makeSpace(dir, "acme");
  // Planted by hand, so there is a temporary to clear even if no kill happens to land in the
  // middle of a write.
  const auto leftover = dir / "spaces/acme/.signals.json.tmp-killed";
  writeFileAtomically(leftover, "half a file");
  ASSERT_TRUE(test::killWriterRepeatedly(
      test::soakRounds(20),
      [&] {
        // Never returns: the child ends by being killed, at whatever point of a save it has
        // reached.
        for (;;) store.save(signalsFor("acme"));
      },
      200, 300));
  store.save(signalsFor("acme"));
  EXPECT_EQ(leftoverTemporaries(store.fileFor("acme")), std::vector<std::filesystem::path>{});
  EXPECT_EQ(store.load("acme"), signalsFor("acme"));
}

TEST(SpaceSignals, LearnsOneSignalFromAFrame) {
  // Holds one domain, one title and one folder, so the cases below can offer values that are
  // already listed.
  const SpaceSignals base{"acme", {"acme.com"}, {"Acme"}, {"/home/op/clients/acme"}, {}, 1.0};
  struct Case {
    std::string name;
    SignalFrame frame;
    SpaceSignals expected;
  };
  // Takes a pointer to one of the lists and returns the base with a single value appended to it.
  // Comparing against that also proves that the other lists stayed as they were.
  auto plus = [&](auto member, std::string value) {
    SpaceSignals s = base;
    (s.*member).push_back(std::move(value));
    return s;
  };
  // The third to fifth values of a frame are its title, domain and path. The order tried is
  // domain, then the path's folder, then title, and the first new one is the only one learned.
  // Matching is exact, so "ACME.com" is new beside "acme.com". The folder is the parent of the
  // path once a trailing slash is dropped: "/home/op/clients/initech/" gives "/home/op/clients". A
  // bare "notes.md" has no folder to give.
  const std::vector<Case> cases = {
      {"a new domain wins over the path",
       {"b", "B", "Docs", "docs.acme.io", "/tmp/x/file.md", {}},
       plus(&SpaceSignals::domains, "docs.acme.io")},
      {"a listed domain lets the file's folder in",
       {"b", "B", "notes.md", "acme.com", "/home/op/clients/globex/notes.md", {}},
       plus(&SpaceSignals::pathGlobs, "/home/op/clients/globex")},
      {"a trailing slash is ignored",
       {"b", "B", {}, {}, "/home/op/clients/initech/", {}},
       plus(&SpaceSignals::pathGlobs, "/home/op/clients")},
      {"a file at the root gives the root",
       {"b", "B", {}, {}, "/notes.md", {}},
       plus(&SpaceSignals::pathGlobs, "/")},
      {"a bare file name falls through to the title",
       {"b", "B", "Board", {}, "notes.md", {}},
       plus(&SpaceSignals::titleSubstrings, "Board")},
      {"a listed folder falls through to the title",
       {"b", "B", "Board", {}, "/home/op/clients/acme/x.md", {}},
       plus(&SpaceSignals::titleSubstrings, "Board")},
      {"neither domain nor path adds the title",
       {"b", "B", "Weekly sync", {}, {}, {}},
       plus(&SpaceSignals::titleSubstrings, "Weekly sync")},
      {"nothing new changes nothing", {"b", "B", "Acme", "acme.com", {}, {}}, base},
      {"a domain in another case is new",
       {"b", "B", {}, "ACME.com", {}, {}},
       plus(&SpaceSignals::domains, "ACME.com")},
      {"empty values are not signals", {"b", "B", "", "", "", {}}, base},
  };
  for (const auto& c : cases) EXPECT_EQ(base.learning(c.frame), c.expected) << c.name;
}

TEST(SignalsCache, ReadsEachFileOnceUntilItChanges) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  const SignalsStore store(workspace);
  for (const std::string id : {"a", "b", "c"}) {
    makeSpace(dir, id);
    store.save(signalsFor(id));
  }
  // Let the files' stamps age past the window so the cache may rely on them.
  SignalsCache cache(workspace, std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(cache.all(), store.all());
  EXPECT_EQ(cache.fileReads(), 3u);
  EXPECT_EQ(cache.all(), store.all());
  EXPECT_EQ(cache.fileReads(), 3u);

  auto edited = signalsFor("b");
  edited.domains.push_back("b.example.org");
  store.save(edited);
  makeSpace(dir, "d");
  store.save(signalsFor("d"));
  std::filesystem::remove(dir.path() / "spaces/a/SPACE.md");
  EXPECT_EQ(idsOf(cache.all()), (std::vector<std::string>{"b", "c", "d"}));
  // The 3 earlier reads plus one each for the edited "b" and the new "d". Dropping "a" and keeping
  // the unchanged "c" cost no read.
  EXPECT_EQ(cache.fileReads(), 5u);
  EXPECT_EQ(cache.all(), store.all());

  std::filesystem::remove(dir.path() / "spaces/c/signals.json");
  EXPECT_EQ(idsOf(cache.all()), (std::vector<std::string>{"b", "d"}));
}

TEST(SignalsCache, LooksAtTheFilesAgainOnlyAfterAChange) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  const SignalsStore store(workspace);
  for (const std::string id : {"a", "b"}) {
    makeSpace(dir, id);
    store.save(signalsFor(id));
  }
  SignalsCache cache(workspace, std::chrono::milliseconds(100));
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  settle();
  ASSERT_EQ(cache.all(), store.all());
  // Taken after the first call, so the initial look at the files is not counted against the
  // frames.
  const auto checks = cache.checks();
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(*cache.snapshot(), store.all());
  EXPECT_EQ(cache.checks(), checks);

  // Each kind of change is seen on the very next call.
  auto edited = signalsFor("b");
  edited.people.push_back("sam@b.example.org");
  store.save(edited);
  EXPECT_EQ(cache.all(), store.all());
  {
    // Appending changes the file in place and leaves its folder entry alone, so the cache has to
    // notice the file itself changing.
    std::FILE* f = std::fopen((dir.path() / "spaces/a/signals.json").c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs("\n", f);  // still the same signals, but another file version
    std::fclose(f);
  }
  EXPECT_EQ(cache.all(), store.all());
  makeSpace(dir, "c");
  store.save(signalsFor("c"));
  EXPECT_EQ(idsOf(cache.all()), (std::vector<std::string>{"a", "b", "c"}));
  std::filesystem::remove(dir.path() / "spaces/b/SPACE.md");
  EXPECT_EQ(idsOf(cache.all()), (std::vector<std::string>{"a", "c"}));
  // The moved file still says "c" inside a folder now named "d", so the expected result is taken
  // from the store instead of being spelled out as ids.
  std::filesystem::rename(dir.path() / "spaces/c", dir.path() / "spaces/d");
  EXPECT_EQ(cache.all(), store.all());
  // The spaces folder created next is a different directory, so anything the cache tied to the old
  // one no longer applies.
  std::filesystem::remove_all(dir.path() / "spaces");
  EXPECT_TRUE(cache.all().empty());
  makeSpace(dir, "e");
  store.save(signalsFor("e"));
  EXPECT_EQ(idsOf(cache.all()), (std::vector<std::string>{"e"}));

  // Once the new files settle, frames stop looking at them.
  settle();
  // Absorbs the last look at files that were recent until now; the baseline is taken after it.
  cache.all();
  const auto settled = cache.checks();
  for (int frame = 0; frame < 5; ++frame) cache.all();
  EXPECT_EQ(cache.checks(), settled);
}

// Frames at rest read nothing, whatever the workspace holds; a change reads the space it
// touched, never all of them again, and the frames see what a whole read sees.
TEST(SignalsCache, AChangeReadsOnlyTheSpaceItTouched) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  const SignalsStore store(workspace);
  for (int i = 0; i < 40; ++i) {
    makeSpace(dir, "s" + std::to_string(i));
    store.save(signalsFor("s" + std::to_string(i)));
  }
  SignalsCache cache(workspace);
  ASSERT_EQ(cache.all(), store.all());
  ASSERT_EQ(cache.fileReads(), 40u);
  const auto checks = cache.checks();
  // reads is the number of extra file reads the step may cost, not a running total.
  struct Step {
    std::string what;
    std::function<void()> change;
    std::size_t reads;
  };
  // The steps run in order on one workspace and build on each other: the header that comes back is
  // the one removed just before. Its return costs one read, because a space that left the list is
  // read afresh.
  const std::vector<Step> steps = {
      {"nothing changed", [] {}, 0},
      {"one space's signals learned more",
       [&] {
         auto more = signalsFor("s7");
         more.domains.push_back("s7.example.org");
         store.save(more);
       },
       1},
      {"another file of a space written",
       [&] { writeFileAtomically(dir.path() / "spaces/s8/commitments.json", "[]"); }, 0},
      {"a space added",
       [&] {
         makeSpace(dir, "t1");
         store.save(signalsFor("t1"));
       },
       1},
      {"a space removed", [&] { std::filesystem::remove_all(dir.path() / "spaces/s3"); }, 0},
      {"a space's header gone", [&] { std::filesystem::remove(dir.path() / "spaces/s4/SPACE.md"); },
       0},
      {"its header back", [&] { makeSpace(dir, "s4"); }, 1},
      {"nothing changed at the end", [] {}, 0},
  };
  for (const auto& step : steps) {
    step.change();
    // Sampled after the change and before the cache is asked. The store's own reads in the
    // comparison below do not count here, as the counter belongs to the cache.
    const auto reads = cache.fileReads();
    EXPECT_EQ(cache.all(), store.all()) << step.what;
    EXPECT_EQ(cache.fileReads() - reads, step.reads) << step.what;
    EXPECT_EQ(cache.checks(), checks) << step.what << ": every space looked at again";
  }
}

TEST(SignalsCache, SeesAnInPlaceEditWithinOneClockTick) {
  test::TempDir dir;
  const Workspace workspace(dir.path());
  makeSpace(dir, "a");
  SignalsStore(workspace).save(signalsFor("a"));
  SignalsCache cache(workspace);
  ASSERT_EQ(cache.all(), (std::vector<SpaceSignals>{signalsFor("a")}));
  // Same size, same folder entry, written straight away: only a fresh read can tell.
  auto bytes = readFile(dir / "spaces/a/signals.json").value();
  const auto at = bytes.find("a.com");
  bytes.replace(at, 5, "z.com");
  {
    // "r+" writes over the existing bytes without truncating or replacing the file, unlike a save.
    // It must be closed before the cache is asked, since closing flushes the buffered bytes.
    std::FILE* f = std::fopen((dir.path() / "spaces/a/signals.json").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  EXPECT_EQ(cache.all()[0].domains, std::vector<std::string>{"z.com"});
}

}  // namespace
}  // namespace lumo
