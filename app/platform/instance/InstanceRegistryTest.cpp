/*
 * Checks the registry against a real lock held by a forked child, and the choice of folder against
 * a planted link. Holder's child registers, reports the result over one pipe and blocks on another
 * until the parent closes it, so the test decides when the live copy ends.
 */
#include "app/platform/instance/InstanceRegistry.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>

#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A child that registers in the folder and holds its lock until its pipe closes.
struct Holder {
  pid_t pid = -1;
  int release = -1;

  explicit Holder(const fs::path& folder) {
    int toChild[2], ready[2];
    EXPECT_EQ(::pipe(toChild), 0);
    EXPECT_EQ(::pipe(ready), 0);
    pid = ::fork();
    if (pid == 0) {
      ::close(toChild[1]);  // or the read below never sees the parent let go
      ::close(ready[0]);
      InstanceRegistry registry(folder);
      const char ok = registry.registerSelf() ? 1 : 0;
      [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
      char byte;
      [[maybe_unused]] auto r = ::read(toChild[0], &byte, 1);
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(ready[1]);
    release = toChild[1];
    char ok = 0;
    // Blocks until the child has tried its lock, so a listing made after the constructor cannot
    // run too early.
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 1);
    ::close(ready[0]);
  }
  void quit() {
    if (release < 0) return;
    ::close(release);
    // Lets the destructor run after an explicit quit without closing or reaping twice.
    release = -1;
    ::waitpid(pid, nullptr, 0);
  }
  ~Holder() { quit(); }
};

TEST(InstanceRegistry, OnlyLockedEntriesAreLiveCopies) {
  test::TempDir dir;
  Holder live(dir.path());
  // A crashed copy's file, a recycled pid nobody holds, and entries that are not ours.
  writeFileAtomically(dir / "999999", "");
  writeFileAtomically(dir / "notes", "");
  fs::create_symlink("/etc/passwd", dir / "4242");
  fs::create_directory(dir / "4343");

  InstanceRegistry registry(dir.path());
  ASSERT_TRUE(registry.registerSelf());
  EXPECT_EQ(registry.otherLiveInstances(), std::vector<std::int32_t>{live.pid});
  EXPECT_FALSE(fs::exists(dir / "999999"));
  // symlink_status looks at the link itself; a plain exists would follow it to /etc/passwd and
  // stay true.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "4242")));
  EXPECT_TRUE(fs::exists("/etc/passwd"));
  EXPECT_TRUE(fs::exists(dir / std::to_string(::getpid())));

  live.quit();
  // quit has reaped the child, so its lock is gone and the first probe succeeds. The file stays
  // until the listing on the next line removes it.
  EXPECT_TRUE(registry.waitForExit(live.pid, std::chrono::seconds(5)));
  EXPECT_TRUE(registry.otherLiveInstances().empty());
}

TEST(InstanceRegistry, ALinkWhereTheFolderGoesIsNotFollowed) {
  test::TempDir dir;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied, because setenv may invalidate the pointer getenv gave.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  fs::create_directories(dir / "run");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "run" / "lumo");
  ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  const auto folder = InstanceRegistry::defaultFolder();
  if (saved) {
    ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  // Both the fallback under /tmp and nullopt pass, as the machine decides which one comes.
  if (folder) EXPECT_NE(*folder, dir / "run" / "lumo" / "instances");
  EXPECT_FALSE(fs::exists(dir / "elsewhere" / "instances"));
}

}  // namespace
}  // namespace lumo
