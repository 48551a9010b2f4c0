#include "kit/base/Files.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kit/base/Error.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/Soak.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/base/test/Watchdog.hpp"

namespace lumo {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, UniqueFdClosesWhatItOwns) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd fd(raw);
    UniqueFd moved = std::move(fd);
    EXPECT_FALSE(fd);
    EXPECT_EQ(moved.get(), raw);
  }
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // closed once the owner went away
}

TEST(Files, ReadFileMissingOrFolderIsNullopt) {
  test::TempDir dir;
  EXPECT_EQ(readFile(dir / "absent"), std::nullopt);
  EXPECT_EQ(readFile(dir.path()), std::nullopt);
  const std::string bytes("a\0b\xFF", 4);
  writeFileAtomically(dir / "bin", bytes);
  EXPECT_EQ(readFile(dir / "bin"), bytes);
}

TEST(Files, ReadFileReadsOnlyRegularFilesOfABoundedSize) {
  test::TempDir temp;
  writeFileAtomically(temp / "plain", "bytes\n");
  writeFileAtomically(temp / "empty", "");
  fs::create_symlink(temp / "plain", temp / "link-to-plain");
  fs::create_directory(temp / "folder");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", temp / "endless");
  // Sparse: takes no space, but a plain read would try to hold all of it.
  writeFileAtomically(temp / "huge", "");
  ASSERT_EQ(::truncate((temp / "huge").c_str(), kMaxReadBytes + 1), 0);

  struct Case {
    std::string name;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"plain", "bytes\n"}, {"empty", ""},  {"link-to-plain", "bytes\n"},
      {"missing", {}},      {"folder", {}}, {"fifo", {}},
      {"endless", {}},      {"huge", {}},
  };
  EXPECT_TRUE(test::finishesInAChild([&] {
    bool ok = true;
    for (const auto& c : cases) {
      if (readFile(temp / c.name) == c.bytes) continue;
      std::fprintf(stderr, "wrong read of %s\n", c.name.c_str());
      ok = false;
    }
    return ok;
  }));

  struct stat opened {
  }, direct{};
  ASSERT_TRUE(readFile(temp / "link-to-plain", &opened));
  ASSERT_EQ(::stat((temp / "plain").c_str(), &direct), 0);
  EXPECT_EQ(opened.st_ino, direct.st_ino);
  EXPECT_EQ(opened.st_size, 6);
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporary) {
  test::TempDir dir;
  const fs::path target = dir / "nested/deeper/state.json";
  writeFileAtomically(target, "first");
  writeFileAtomically(target, "second, longer");
  EXPECT_EQ(readFile(target), "second, longer");
  EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"state.json"});
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  writeFileAtomically(target, "");
  EXPECT_EQ(readFile(target), "");
}

// A batch of rewrites owes each folder it wrote one sync, once however many files went
// there; an inner batch hands its folders to the outer; a folder gone since owes nothing;
// another thread's writes are not the batch's. Every write is whole as soon as it returns.
TEST(Files, AFolderSyncBatchOwesEachWrittenFolderOnce) {
  // not soaked: the other thread only shows a batch is its own thread's; nothing races.
  struct Case {
    const char* name;
    std::vector<std::string> writes;  // relative paths, written in order
    bool inner;                       // the writes go through a nested batch
    std::string removed;              // a folder deleted before the flush
    std::size_t owed;                 // folders the outer batch owes before its flush
  };
  const std::vector<Case> cases = {
      {"one file", {"a/x"}, false, "", 1},
      {"three files, one folder", {"a/x", "a/y", "a/x"}, false, "", 1},
      {"files in three folders", {"a/x", "b/x", "a/c/x"}, false, "", 3},
      {"nested batch", {"a/x", "b/x"}, true, "", 2},
      {"a folder removed", {"a/x", "b/x"}, false, "b", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    FolderSyncBatch outer;
    EXPECT_EQ(FolderSyncBatch::current(), &outer);
    {
      std::optional<FolderSyncBatch> inner;
      if (c.inner) inner.emplace();
      for (const auto& w : c.writes) {
        writeFileAtomically(dir / w, w);
        EXPECT_EQ(readFile(dir / w), w);
        EXPECT_TRUE(leftoverTemporaries(dir / w).empty());
      }
      if (c.inner) EXPECT_EQ(outer.owed(), 0u);
    }
    std::thread([&] {
      EXPECT_EQ(FolderSyncBatch::current(), nullptr);
      writeFileAtomically(dir / "elsewhere/x", "x");
    }).join();
    EXPECT_EQ(outer.owed(), c.owed);
    if (!c.removed.empty()) fs::remove_all(dir / c.removed);
    EXPECT_TRUE(outer.flush());
    EXPECT_EQ(outer.owed(), 0u);
  }
  EXPECT_EQ(FolderSyncBatch::current(), nullptr);
}

TEST(Files, FailedAtomicWriteKeepsTheOldFolderAndNoTemporary) {
  test::TempDir dir;
  const fs::path target = dir / "taken";
  fs::create_directory(target);
  writeFileAtomically(target / "inside", "kept");
  try {
    writeFileAtomically(target, "new");
    FAIL() << "wrote over a folder";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_EQ(readFile(target / "inside"), "kept");
  EXPECT_THROW(writeFileAtomically(dir / "taken/inside/below", "x"), Error);  // parent is a file
}

// A write that fails part-way (the file-size limit, which holds even for root) leaves the
// old bytes in place. Runs in a child so the limit does not touch the test process.
TEST(Files, FailedAtomicWriteKeepsTheOldBytes) {
  // not soaked: the child only carries a file-size limit.
  test::TempDir dir;
  const fs::path target = dir / "notes.json";
  writeFileAtomically(target, "old content");
  EXPECT_TRUE(test::holdsInChildren(1, [&](int) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      writeFileAtomically(target, std::string(64 * 1024, 'x'));
    } catch (const Error&) {
      return true;
    }
    return false;
  })) << "the oversized write did not report failure";
  EXPECT_EQ(readFile(target), "old content");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"notes.json"});
}

TEST(Files, AppendLineClosesATornLastLine) {
  struct Case {
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {"", "{\"n\":2}\n"},
      {"{\"n\":1}\n", "{\"n\":1}\n{\"n\":2}\n"},
      {"{\"n\":1", "{\"n\":1\n{\"n\":2}\n"},  // torn write from a crash
  };
  test::TempDir dir;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path log = dir / ("ledger-" + std::to_string(i) + ".jsonl");
    if (!cases[i].before.empty()) writeFileAtomically(log, cases[i].before);
    appendLine(log, "{\"n\":2}");
    EXPECT_EQ(readFile(log), cases[i].after) << cases[i].before;
  }
  const fs::path created = dir / "new/folder/log.jsonl";
  appendLine(created, "x");
  EXPECT_EQ(readFile(created), "x\n");
  EXPECT_THROW(appendLine(dir.path(), "x"), Error);
}

TEST(Files, AppendLineRefusesAFifoWithoutBlocking) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "log").c_str(), 0600), 0);
  EXPECT_TRUE(test::finishesInAChild([&] {
    try {
      appendLine(dir / "log", "line");
    } catch (const Error&) {
      return true;
    }
    return false;
  }));
}

TEST(Files, ConcurrentAppendsNeverInterleave) {
  test::TempDir dir;
  const fs::path log = dir / "shared.jsonl";
  const std::string body(3000, 'q');
  const int each = test::soakRounds(50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) appendLine(log, std::to_string(t) + ":" + body);
    });
  }
  for (auto& th : threads) th.join();
  auto lines = text::splitLines(*readFile(log));
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(4 * each));
  for (const auto& line : lines) EXPECT_EQ(line.substr(2), body);
}

// Lines of other processes and of this one's kept appender, at once: every line whole,
// none lost, and a torn line another writer left is closed before the next.
TEST(LineAppender, LinesOtherProcessesAppendedDuringItsOwnStayWhole) {
  test::TempDir dir;
  const fs::path log = dir / "shared.jsonl";
  LineAppender kept(log);
  kept.append("kept:0");
  // Another writer's torn line between two of ours: ours starts on a line of its own.
  {
    const UniqueFd other(::open(log.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(other);
    ASSERT_EQ(::write(other.get(), "torn", 4), 4);
  }
  kept.append("kept:1");
  EXPECT_EQ(readFile(log), "kept:0\ntorn\nkept:1\n");

  const std::string body(3000, 'q');
  const int each = test::soakRounds(200);
  // The children append through appendLine, whose kept appender for this path the fork
  // copied: each must open and lock a descriptor of its own.
  appendLine(log, "shared:0");
  test::Children children(2, [&](int c) {
    for (int i = 0; i < each; ++i) appendLine(log, "child" + std::to_string(c) + ":" + body);
    return true;
  });
  for (int i = 0; i < each; ++i) kept.append("kept:" + body);
  ASSERT_TRUE(children.succeeded());
  kept.append("kept:last");

  auto lines = text::splitLines(*readFile(log));
  ASSERT_EQ(lines.back(), "");
  lines.pop_back();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 * each + 5));
  std::map<std::string, int> counts;
  for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
    const auto colon = lines[i].find(':');
    ASSERT_NE(colon, std::string::npos) << i;
    EXPECT_EQ(lines[i].substr(colon + 1), body) << "line " << i << " was split or joined";
    ++counts[lines[i].substr(0, colon)];
  }
  EXPECT_EQ(counts,
            (std::map<std::string, int>{{"child0", each}, {"child1", each}, {"kept", each}}));
  EXPECT_EQ(lines.back(), "kept:last");
}

// The kept descriptor is checked against its path before each line: a file renamed over
// it, removed, or moved away is let go and the line goes to the file the path names.
TEST(LineAppender, FollowsTheFileItsPathNames) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> change;
    std::string after;  // what the path holds after the second line
  };
  const std::vector<Case> cases = {
      {"renamed over",
       [](const fs::path& log) {
         writeFileAtomically(log.string() + ".new", "rewritten\n");
         fs::rename(log.string() + ".new", log);
       },
       "rewritten\ntwo\n"},
      {"removed", [](const fs::path& log) { fs::remove(log); }, "two\n"},
      {"moved away", [](const fs::path& log) { fs::rename(log, log.string() + ".old"); }, "two\n"},
      {"a torn line renamed over",
       [](const fs::path& log) {
         writeFileAtomically(log.string() + ".new", "one\ntorn");
         fs::rename(log.string() + ".new", log);
       },
       "one\ntorn\ntwo\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path log = dir / "trace.jsonl";
    LineAppender kept(log);
    kept.append("one");
    c.change(log);
    kept.append("two");
    EXPECT_EQ(readFile(log), c.after) << c.name;
    if (fs::exists(log.string() + ".old")) {
      EXPECT_EQ(readFile(log.string() + ".old"), "one\n") << c.name << ": the old file grew";
    }
  }
  // appendLine keeps its appender per path: the same holds through it.
  test::TempDir dir;
  const fs::path log = dir / "sight.log";
  appendLine(log, "one");
  fs::rename(log, dir / "sight.log.old");
  appendLine(log, "two");
  EXPECT_EQ(readFile(log), "two\n");
  EXPECT_EQ(readFile(dir / "sight.log.old"), "one\n");
}

// A write the file system refuses part-way (the file-size limit; a full tmpfs) is cut
// back to where the line began and reported; the next line that fits starts cleanly.
// In children: the limit and the mount must not touch the test process.
TEST(LineAppender, AFailedWriteIsCutBackAndReported) {
  // not soaked: the children only carry a file-size limit and a small mount.
  test::TempDir dir;
  const fs::path log = dir / "log.jsonl";
  writeFileAtomically(log, "before\n");
  EXPECT_TRUE(test::holdsInChildren(1, [&](int) {
    ::signal(SIGXFSZ, SIG_IGN);
    LineAppender kept(log);
    kept.append("first");
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      kept.append(std::string(8192, 'x'));
      return false;
    } catch (const Error&) {
    }
    if (readFile(log) != "before\nfirst\n") return false;
    kept.append("after");
    return readFile(log) == "before\nfirst\nafter\n";
  })) << "the oversized line was not cut back and reported";

  // A file system that is full: a 64 KB tmpfs in a mount namespace of the child's own.
  const fs::path mountPoint = dir / "small";
  fs::create_directory(mountPoint);
  const auto codes = test::Children(1, [&](int) {
                       if (::unshare(CLONE_NEWNS) != 0 ||
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                           ::mount("none", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
                         ::_exit(3);  // no mounting here
                       }
                       const fs::path full = mountPoint / "log.jsonl";
                       LineAppender kept(full);
                       kept.append("first");
                       try {
                         for (int i = 0; i < 64; ++i) kept.append(std::string(3000, 'y'));
                         return false;
                       } catch (const Error& e) {
                         if (!text::contains(e.what(), full.string())) return false;
                       }
                       const auto bytes = readFile(full);
                       return bytes && bytes->starts_with("first\n") && bytes->back() == '\n' &&
                              (bytes->size() - 6) % 3001 == 0;
                     }).exitCodes();
  if (codes[0] == 3) GTEST_SKIP() << "no tmpfs can be mounted here; the size limit above held";
  EXPECT_EQ(codes[0], 0) << "the line the full tmpfs refused was not cut back and reported";
}

TEST(Files, SetAsideCorruptRenamesBesideAndLogs) {
  test::TempDir dir;
  const fs::path path = dir / "settings.json";
  writeFileAtomically(path, "{not json");
  std::vector<std::string> lines;
  ScopedLogCapture capture([&](const std::string& line) { lines.push_back(line); });

  const auto first = setAsideCorrupt(path, "settings");
  ASSERT_TRUE(first);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(first->parent_path(), dir.path());
  const std::string name = first->filename();
  ASSERT_EQ(name.size(), std::string("settings.json.corrupt-20260101T000000Z").size()) << name;
  EXPECT_TRUE(name.starts_with("settings.json.corrupt-"));
  EXPECT_EQ(name[30], 'T');
  EXPECT_EQ(name.back(), 'Z');
  EXPECT_EQ(readFile(*first), "{not json");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "lumo \u27EB settings: set aside undecodable settings.json as " + name);

  // A second set-aside in the same second keeps the first copy.
  writeFileAtomically(path, "[also bad");
  const auto second = setAsideCorrupt(path, "settings");
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(readFile(*first), "{not json");
  EXPECT_EQ(readFile(*second), "[also bad");

  EXPECT_EQ(setAsideCorrupt(dir / "absent.json", "settings"), std::nullopt);
}

TEST(Files, PathComponentAndHashChecks) {
  struct Case {
    std::string id;
    bool safe;
  };
  const std::vector<Case> cases = {
      {"acme", true},
      {"blue-harbor_2", true},
      {"\u00E9t\u00E9", true},
      {"..a", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSafePathComponent(c.id), c.safe) << c.id;

  const std::string hash(64, 'a');
  EXPECT_TRUE(isSha256Hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  EXPECT_FALSE(isSha256Hex(hash.substr(1)));
  EXPECT_FALSE(isSha256Hex(hash + "a"));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'a') + "A"));
  EXPECT_FALSE(isSha256Hex(std::string(63, 'a') + "g"));
  EXPECT_FALSE(isSha256Hex("../" + std::string(61, 'a')));
}

}  // namespace
}  // namespace lumo
