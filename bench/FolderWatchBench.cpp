// Putting a folder tree under watch: the recursive inotify watcher against a raw
// inotify_add_watch loop over the same folders.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "ScratchFolder.hpp"
#include "app/platform/inotify/InotifyFileWatcher.hpp"

namespace {

namespace fs = std::filesystem;

// n folders, 10 per parent, two levels deep.
std::vector<fs::path> makeTree(const fs::path& root, int n) {
  std::vector<fs::path> dirs{root};
  for (int i = 0; i < n; ++i) {
    auto dir = root / std::to_string(i / 10) / std::to_string(i % 10);
    fs::create_directories(dir);
    if (i % 10 == 0) dirs.push_back(dir.parent_path());
    dirs.push_back(dir);
  }
  return dirs;
}

void BM_WatchTree(benchmark::State& state) {
  ScratchFolder scratch;
  makeTree(scratch.root, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    lumo::InotifyFileWatcher watcher({scratch.root});
    watcher.start([](const std::vector<std::string>&) {});
    benchmark::DoNotOptimize(watcher.watchCount());
    watcher.stop();
  }
}
BENCHMARK(BM_WatchTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Baseline: the least any recursive watch does: list each folder, add_watch each.
void addRaw(int fd, const std::string& dir) {
  inotify_add_watch(fd, dir.c_str(), IN_CLOSE_WRITE | IN_CREATE | IN_DELETE);
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) return;
  while (const dirent* e = ::readdir(stream)) {
    if (e->d_type == DT_DIR && e->d_name[0] != '.') addRaw(fd, dir + "/" + e->d_name);
  }
  ::closedir(stream);
}

void BM_WatchTreeRaw(benchmark::State& state) {
  ScratchFolder scratch;
  makeTree(scratch.root, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const int fd = inotify_init1(IN_CLOEXEC);
    addRaw(fd, scratch.root.string());
    ::close(fd);
  }
}
BENCHMARK(BM_WatchTreeRaw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
