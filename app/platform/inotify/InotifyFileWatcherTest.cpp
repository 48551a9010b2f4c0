#include "app/platform/inotify/InotifyFileWatcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "kit/base/test/TempDir.hpp"

namespace lumo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Collects batches from the watcher's thread; waits for the one the test expects.
struct Batches {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::vector<std::string>> all;
  std::vector<std::thread::id> threads;

  FileWatchSource::Handler handler() {
    return [this](const std::vector<std::string>& paths) {
      std::lock_guard lock(mutex);
      all.push_back(paths);
      threads.push_back(std::this_thread::get_id());
      arrived.notify_all();
    };
  }
  // True once some delivered path ends with `suffix` (a generous bound: no timing race).
  bool waitFor(const std::string& suffix) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 20s, [&] {
      for (const auto& batch : all) {
        for (const auto& p : batch) {
          if (p.size() >= suffix.size() &&
              p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
        }
      }
      return false;
    });
  }
};

void write(const fs::path& p, const std::string& body = "x") { std::ofstream(p) << body; }

TEST(InotifyFileWatcher, ReportsChangesAnywhereInTheTreeOnItsOwnThread) {
  test::TempDir dir;
  fs::create_directories(dir / "a/b");
  Batches batches;
  InotifyFileWatcher watcher({dir.path()}, 50ms);
  watcher.start(batches.handler());
  EXPECT_EQ(watcher.watchCount(), 3u);

  write(dir / "a/b/deep.txt");
  ASSERT_TRUE(batches.waitFor("a/b/deep.txt"));
  EXPECT_NE(batches.threads.front(), std::this_thread::get_id());

  // A folder made and filled at once: its file is reported although it may have been
  // written before the new folder's watch existed, and the folder is watched from then on.
  fs::create_directories(dir / "new/inner");
  write(dir / "new/inner/early.txt");
  ASSERT_TRUE(batches.waitFor("new/inner/early.txt"));
  write(dir / "new/inner/later.txt");
  ASSERT_TRUE(batches.waitFor("new/inner/later.txt"));
  EXPECT_GE(watcher.watchCount(), 5u);
}

TEST(InotifyFileWatcher, LinksAreNotFollowedAndStopEndsDelivery) {
  test::TempDir dir;
  test::TempDir outside;
  fs::create_directories(dir / "sub");
  fs::create_directory_symlink(dir.path(), dir / "sub/loop");
  fs::create_directory_symlink(outside.path(), dir / "out");
  Batches batches;
  InotifyFileWatcher watcher({dir.path()}, 50ms);
  watcher.start(batches.handler());
  EXPECT_EQ(watcher.watchCount(), 2u);  // the root and sub, never through a link

  write(outside / "elsewhere.txt");
  write(dir / "marker.txt");
  ASSERT_TRUE(batches.waitFor("marker.txt"));
  watcher.stop();
  {
    std::lock_guard lock(batches.mutex);
    for (const auto& batch : batches.all) {
      for (const auto& p : batch) EXPECT_EQ(p.find("elsewhere"), std::string::npos) << p;
    }
  }
  const auto delivered = batches.all.size();
  write(dir / "after-stop.txt");
  watcher.stop();  // twice is fine
  EXPECT_EQ(batches.all.size(), delivered);
}

TEST(InotifyFileWatcher, ADeletedRootIsReportedAndAMissingOneWatchesNothing) {
  test::TempDir dir;
  fs::create_directories(dir / "root");
  Batches batches;
  InotifyFileWatcher watcher({dir / "root"}, 50ms);
  watcher.start(batches.handler());
  fs::remove_all(dir / "root");
  ASSERT_TRUE(batches.waitFor("root"));
  watcher.stop();

  InotifyFileWatcher missing({dir / "missing"}, 50ms);
  missing.start(batches.handler());
  EXPECT_EQ(missing.watchCount(), 0u);
}

}  // namespace
}  // namespace lumo
