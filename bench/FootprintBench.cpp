// The running assistant's footprint on the test desktop, beside the smallest Qt 6 tray
// application started with it: resident memory after an idle spell (with the largest
// mappings), CPU while idle and while the front window changes every 2 s, from the
// ticks in /proc/<pid>/stat, and how often its threads wake while idle, from their
// context switches (sampled through the spell, so threads that end inside it still count).
// The desktop is an onboarded operator's: accessibility on, ordinary applications in front
// in turn while idle (a GTK editor, a Qt editor, a browser page, last a Qt editor whose
// title and text are not Latin: the text data that brings stays), the calls the app makes
// into each counted on the accessibility bus (each wakes it) beside its own wakes, resident
// memory read at 10 s and again after the first minutes.
// Exec to tray icon: the app and the minimal tray launched in turn, to their icon docked.
// The soak: the app on a 500x500 workspace through window changes, six summons and two
// idle minutes, its resident memory and CPU sampled every 10 s.
// The workspace rest: the app idle, with an editor in front, then under another process's
// writes, on an empty and a 500x500 workspace, with its wakes by thread
// (LUMO_BENCH_REST_SECONDS each spell, ten minutes by default).
// LUMO_BENCH_IDLE_SECONDS shortens the spells (default 60; the soak's idle spell is two of
// them); LUMO_FOOTPRINT_APP measures
// another build of the app (an older one, to compare) in place of this tree's;
// LUMO_FOOTPRINT_SMAPS names a folder that receives both processes' smaps after the spell.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/A11yCalls.hpp"
#include "app/testing/ThreadWakes.hpp"
#include "bench/DayWorkspace.hpp"
#include "bench/ScratchFolder.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/SnoozeLedger.hpp"
#include "kit/perception/Observation.hpp"

extern char** environ;

namespace {

// A child process, stopped and reaped when it goes out of scope.
class Child {
 public:
  // The child's output goes to /dev/null unless it is read.
  Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
        bool readStdout = false) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    if (readStdout && ::pipe(out) == 0) {
      posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (out[1] >= 0) {
      ::close(out[1]);
      stdout_ = ::fdopen(out[0], "r");
    }
  }
  ~Child() {
    if (stdout_ != nullptr) std::fclose(stdout_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // The first line the child printed that starts with `prefix`, without it.
  std::string lineStartingWith(const std::string& prefix) {
    char buffer[256];
    while (stdout_ != nullptr && std::fgets(buffer, sizeof buffer, stdout_) != nullptr) {
      std::string line(buffer);
      if (line.rfind(prefix, 0) == 0) {
        line = line.substr(prefix.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
        return line;
      }
    }
    return {};
  }

 private:
  pid_t pid_ = -1;
  FILE* stdout_ = nullptr;
};

// The app the benches measure: this build's, or another build's (LUMO_FOOTPRINT_APP).
std::string appBinary() {
  const char* other = std::getenv("LUMO_FOOTPRINT_APP");
  return other != nullptr && *other != '\0' ? other : LUMO_APP_BINARY;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// utime + stime of a process, in clock ticks.
long long cpuTicks(pid_t pid) {
  const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

// A "Key:   N kB" figure of a /proc file, in kB.
long long kilobytes(const std::string& text, const std::string& key) {
  const auto at = text.find(key + ":");
  if (at == std::string::npos) return 0;
  return std::atoll(text.c_str() + at + key.size() + 1);
}

// Resident kB by mapping (file path, [heap], [stack], or [anonymous]).
std::map<std::string, long long> residentByMapping(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, long long> byName;
  std::string line, name;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    const auto colon = line.find(':');
    const bool header = colon == std::string::npos || line.find('-') < colon;
    if (header) {
      std::istringstream parts(line);
      std::string range, perms, offset, device, inode;
      parts >> range >> perms >> offset >> device >> inode;
      // An anonymous mapping has no name: a read that finds none leaves the string as it
      // was, which would count the mapping to the file before it.
      name.clear();
      std::getline(parts >> std::ws, name);
      if (name.empty()) name = "[anonymous]";
    } else if (line.rfind("Rss:", 0) == 0) {
      byName[name] += std::atoll(line.c_str() + 4);
    }
  }
  return byName;
}

double megabytes(long long kb) { return static_cast<double>(kb) / 1024; }

long long residentKb(pid_t pid) {
  return kilobytes(readAll("/proc/" + std::to_string(pid) + "/status"), "VmRSS");
}

// The threads of a process by name ("lumo x3, gmain, ..."): a thread that should not be
// there (a library's worker kept for the process's life) shows by name.
std::string threadNames(pid_t pid) {
  std::map<std::string, int> byName;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string name = readAll((it->path() / "comm").string());
    while (!name.empty() && name.back() == '\n') name.pop_back();
    ++byName[name];
  }
  std::string text;
  for (const auto& [name, count] : byName) {
    if (!text.empty()) text += ", ";
    text += name + (count > 1 ? " x" + std::to_string(count) : "");
  }
  return text;
}

// The resident figures of both processes side by side: the totals by kind, then the
// mappings that make the difference, largest difference first, and the largest of each.
void printComparison(pid_t app, pid_t tray, int seconds) {
  const std::string appStatus = readAll("/proc/" + std::to_string(app) + "/status");
  const std::string trayStatus = readAll("/proc/" + std::to_string(tray) + "/status");
  std::printf("\nresident after %d s idle (MB)          %9s %9s %9s\n", seconds, "app", "tray",
              "app-tray");
  for (const char* key : {"VmRSS", "RssAnon", "RssFile", "RssShmem", "Threads"}) {
    const long long a = kilobytes(appStatus, key), t = kilobytes(trayStatus, key);
    if (std::string(key) == "Threads") {
      std::printf("  %-36s %9lld %9lld %9lld\n", "threads", a, t, a - t);
    } else {
      std::printf("  %-36s %9.1f %9.1f %9.1f\n", key, megabytes(a), megabytes(t), megabytes(a - t));
    }
  }
  std::printf("  threads of the app: %s\n  threads of the tray: %s\n", threadNames(app).c_str(),
              threadNames(tray).c_str());
  const std::string appRollup = readAll("/proc/" + std::to_string(app) + "/smaps_rollup");
  const std::string trayRollup = readAll("/proc/" + std::to_string(tray) + "/smaps_rollup");
  for (const char* key :
       {"Pss", "Private_Clean", "Private_Dirty", "Shared_Clean", "Shared_Dirty", "Anonymous"}) {
    const long long a = kilobytes(appRollup, key), t = kilobytes(trayRollup, key);
    std::printf("  %-36s %9.1f %9.1f %9.1f\n", key, megabytes(a), megabytes(t), megabytes(a - t));
  }
  // Both processes' whole maps, for a closer look (LUMO_FOOTPRINT_SMAPS names a folder).
  if (const char* folder = std::getenv("LUMO_FOOTPRINT_SMAPS"); folder != nullptr && *folder) {
    for (const auto& [name, pid] : {std::pair{"app", app}, std::pair{"tray", tray}}) {
      std::ofstream(std::string(folder) + "/" + name + ".smaps")
          << readAll("/proc/" + std::to_string(pid) + "/smaps");
      std::ofstream(std::string(folder) + "/" + name + ".status")
          << readAll("/proc/" + std::to_string(pid) + "/status");
    }
  }
  const auto appMaps = residentByMapping(app);
  const auto trayMaps = residentByMapping(tray);
  struct Row {
    std::string name;
    long long app = 0, tray = 0;
  };
  std::map<std::string, Row> rows;
  for (const auto& [name, kb] : appMaps) rows[name].app = kb;
  for (const auto& [name, kb] : trayMaps) rows[name].tray = kb;
  std::vector<Row> table;
  for (auto& [name, row] : rows) {
    row.name = name;
    table.push_back(row);
  }
  auto print = [](const char* title, std::vector<Row> sorted, std::size_t count) {
    std::printf("%s\n", title);
    long long restApp = 0, restTray = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const Row& r = sorted[i];
      if (i < count) {
        std::string name = r.name;
        if (name.size() > 36) name = "..." + name.substr(name.size() - 33);
        std::printf("  %-36s %9.1f %9.1f %9.1f\n", name.c_str(), megabytes(r.app),
                    megabytes(r.tray), megabytes(r.app - r.tray));
      } else {
        restApp += r.app;
        restTray += r.tray;
      }
    }
    std::printf("  %-36s %9.1f %9.1f %9.1f\n", "(the rest)", megabytes(restApp),
                megabytes(restTray), megabytes(restApp - restTray));
  };
  std::sort(table.begin(), table.end(),
            [](const Row& l, const Row& r) { return l.app - l.tray > r.app - r.tray; });
  print("mappings by difference (MB)", table, 16);
  std::sort(table.begin(), table.end(), [](const Row& l, const Row& r) { return l.app > r.app; });
  print("largest mappings of the app (MB)", table, 8);
  std::sort(table.begin(), table.end(), [](const Row& l, const Row& r) { return l.tray > r.tray; });
  print("largest mappings of the tray (MB)", table, 8);
}

// How often the threads of a process woke over a spell. /proc keeps a thread's context
// switches only while it lives (a process's own status holds its main thread's alone), so
// the task list is read every 100 ms on a thread of the bench and each thread counts up to
// its last reading: a thread that ends inside the spell (a pool thread expiring) keeps what
// it did before, plus the wake that ended it (its own last switch is never shown), missing
// only more wakes in its last 100 ms. Threads born inside count whole.
// `fromWaits` counts only wakes from a wait, not the preemptions of a busy machine.
class WakeCount {
 public:
  // `log`, when set, receives a line per thread and reading in which it woke (seconds into
  // the spell, thread name and id, wakes): whether a thread wakes at each change or once a
  // pass shows in the times.
  explicit WakeCount(pid_t pid, bool fromWaits = false, const std::string& log = {})
      : pid_(pid),
        fromWaits_(fromWaits),
        first_(lumo::test::switchesByThread(pid, fromWaits)),
        last_(first_),
        began_(std::chrono::steady_clock::now()) {
    if (!log.empty()) log_.reset(std::fopen(log.c_str(), "a"));
    sampler_ = std::thread([this] {
      while (!stop_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sample();
      }
    });
  }
  ~WakeCount() { finish(); }
  WakeCount(const WakeCount&) = delete;
  WakeCount& operator=(const WakeCount&) = delete;

  // Ends the spell: one last reading, then the wakes of every thread seen in it.
  long long finish() {
    if (sampler_.joinable()) {
      stop_.store(true);
      sampler_.join();
      const auto end = lumo::test::switchesByThread(pid_, fromWaits_);
      endsOnly_ = lumo::test::wakesBetween(first_, end);
      sample();
    }
    return lumo::test::wakesBetween(first_, last_) + static_cast<long long>(ended_);
  }
  // What reading the task list only at the spell's two ends would have counted.
  long long atEndsOnly() const { return endsOnly_; }
  // Threads seen during the spell that had ended by its close.
  std::size_t ended() const { return ended_; }
  // The spell's wakes by thread name (after finish()): the threads a pool starts and ends
  // share a name, so a timer that wakes a new one each time shows as that name's count.
  std::map<std::string, long long> byName() const {
    std::map<std::string, long long> out;
    for (const auto& [tid, n] : last_) {
      const auto was = first_.find(tid);
      const long long woke =
          n - (was == first_.end() ? 0 : was->second) + (alive_.count(tid) ? 0 : 1);
      const auto name = names_.find(tid);
      if (woke > 0) out[name != names_.end() ? name->second : "?"] += woke;
    }
    return out;
  }

 private:
  void sample() {
    const auto now = lumo::test::switchesByThread(pid_, fromWaits_);
    const double at =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
    ended_ = 0;
    for (const auto& [tid, n] : now) {
      const auto was = last_.find(tid);
      const long long before = was != last_.end() ? was->second : 0;
      last_[tid] = n;
      if (!names_.count(tid)) {
        std::string name = readAll("/proc/" + std::to_string(pid_) + "/task/" + tid + "/comm");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        if (!name.empty()) names_[tid] = name;
      }
      if (log_ && n != before)
        std::fprintf(log_.get(), "%8.1f %-20s %8s %lld\n", at, names_[tid].c_str(), tid.c_str(),
                     n - before);
    }
    for (const auto& [tid, n] : last_)
      if (!now.count(tid)) ++ended_;
    alive_.clear();
    for (const auto& [tid, n] : now) alive_.insert(tid);
  }

  pid_t pid_;
  bool fromWaits_;
  std::map<std::string, long long> first_, last_;
  std::map<std::string, std::string> names_;  // by thread id, read when first seen
  std::set<std::string> alive_;               // at the last reading
  std::size_t ended_ = 0;
  long long endsOnly_ = 0;
  std::chrono::steady_clock::time_point began_;
  std::unique_ptr<FILE, decltype(&std::fclose)> log_{nullptr, &std::fclose};
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

// The session's accessibility switch (org.a11y.Status IsEnabled), on for as long as this
// lives and back to its old value after: an onboarded operator turned it on when the
// ceremony asked, so the app has nothing to offer and reads windows as in daily use.
class AccessibilityOn {
 public:
  AccessibilityOn() : before_(enabled()) { set(true); }
  ~AccessibilityOn() {
    if (!before_) set(false);
  }
  AccessibilityOn(const AccessibilityOn&) = delete;
  AccessibilityOn& operator=(const AccessibilityOn&) = delete;

  static bool enabled() {
    FILE* reply = ::popen(
        "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
        "org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled "
        "2>/dev/null",
        "r");
    if (reply == nullptr) return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, reply) != nullptr) text += buffer;
    ::pclose(reply);
    return text.find("boolean true") != std::string::npos;
  }

 private:
  static void set(bool on) {
    const std::string command =
        std::string(
            "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
            "org.freedesktop.DBus.Properties.Set string:org.a11y.Status "
            "string:IsEnabled variant:boolean:") +
        (on ? "true" : "false") + " >/dev/null 2>&1";
    benchmark::DoNotOptimize(std::system(command.c_str()));
  }

  bool before_;
};

int spellSeconds() {
  const char* raw = std::getenv("LUMO_BENCH_IDLE_SECONDS");
  const int seconds = raw != nullptr ? std::atoi(raw) : 60;
  return seconds > 0 ? seconds : 60;
}

void sleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double percentOfOneCore(long long ticks, double seconds) {
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
}

// A row of the run's table; `goal` the ratio it must stay within (0: none stated), so the
// run's list of missed goals names it.
void addRow(const std::string& path, const std::string& ours, const std::string& baseline,
            double ratio, double goal = 0) {
  std::printf("%-44s %12s %12s %6.2fx\n", path.c_str(), ours.c_str(), baseline.c_str(), ratio);
  if (const char* table = std::getenv("LUMO_BENCH_TABLE")) {
    std::ofstream(table, std::ios::app)
        << path << '\t' << ours << '\t' << baseline << '\t' << ratio << '\t' << goal << '\n';
  }
}

std::string format(const char* pattern, double value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A year of journal days before today, as a workspace in daily use holds: 120 runs a day
// across a few applications, most with window text.
void writeJournalYear(const std::filesystem::path& workspace) {
  const auto dir = workspace / "agent" / "journal";
  std::filesystem::create_directories(dir);
  const char* apps[][2] = {{"org.mozilla.firefox", "Firefox"},
                           {"libreoffice-calc", "LibreOffice Calc"},
                           {"org.gnome.Terminal", "Terminal"},
                           {"thunderbird", "Thunderbird"}};
  const std::string prose =
      "Quarterly planning notes: renewals for Brightwell and Northwind are due, hiring for the "
      "support role continues, and the office move needs a signed lease by the end of the "
      "month. ";
  const auto now = std::chrono::system_clock::now();
  for (int back = 1; back <= 365; ++back) {
    const auto dayStart = lumo::startOfLocalDay(lumo::localDayKey(now - std::chrono::days(back)));
    std::string lines;
    for (int i = 0; i < 120; ++i) {
      const auto at = dayStart + std::chrono::hours(8) + std::chrono::minutes(4 * i);
      lumo::Observation o;
      o.at = lumo::formatIso(at);
      o.until = lumo::formatIso(at + std::chrono::minutes(3));
      o.app = apps[i % 4][0];
      o.appName = apps[i % 4][1];
      o.title = "Planning " + std::to_string(i % 17) + " — " + o.appName;
      if (i % 5 != 0) {
        std::string text;
        for (int r = 0; r < 1 + (i * 7 + back) % 8; ++r) text += prose;
        o.text = text.substr(0, 1500);
      }
      o.n = 1 + i % 9;
      lines += o.toJournalJson() + "\n";
    }
    lumo::writeFileAtomically(dir / (lumo::localDayKey(dayStart) + ".jsonl"), lines);
  }
}

// An ordinary application to leave in front: a GTK editor, a Qt editor, a browser page.
struct FrontApp {
  std::string name;
  std::vector<std::string> args;
  bool printsReady = true;  // prints "ready <window id>" once shown; else found by `title`
  std::string title;
};

std::vector<FrontApp> frontApps(const std::filesystem::path& folder) {
  std::string notes;
  for (int i = 0; i < 60; ++i) notes += "Line " + std::to_string(i) + " of the notes\n";
  std::vector<FrontApp> apps = {
      {"GTK editor",
       {LUMO_GTK_PROBE, "--title", "Notes", "--view", notes, "--focus-edit"},
       true,
       ""},
      {"Qt editor",
       {LUMO_WINDOW_PROBE, "--title", "Qt notes", "--plain", notes, "--focus-edit"},
       true,
       ""}};
  // A title and text beyond Latin-1 (ß, Cyrillic, Greek, Hangul, a skin-tone emoji): the
  // case maps and text data they bring stay for the process's life, so it comes last and
  // the resident figure after it is a row of its own.
  const std::string world = "Straße · Москва · Αθήνα · 서울 · 👍🏽";
  std::string worldNotes;
  for (int i = 0; i < 20; ++i) worldNotes += world + " " + std::to_string(i) + "\n";
  const FrontApp nonLatin{
      "non-Latin Qt editor",
      {LUMO_WINDOW_PROBE, "--title", world, "--plain", worldNotes, "--focus-edit"},
      true,
      ""};
  if (::access("/usr/bin/chromium", X_OK) == 0) {
    const auto page = folder / "page.html";
    std::string body;
    for (int i = 0; i < 60; ++i)
      body += "<p>Paragraph " + std::to_string(i) + " of the quarterly notes.</p>";
    std::ofstream(page) << "<html><head><title>Quarterly notes</title></head><body>" << body
                        << "</body></html>";
    apps.push_back({"browser page",
                    {"/usr/bin/chromium", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--no-default-browser-check", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--password-store=basic",
                     "--user-data-dir=" + (folder / "profile").string(), "--window-size=900,600",
                     "--force-renderer-accessibility", "file://" + page.string()},
                    false,
                    "Quarterly notes - Chromium"});
  }
  apps.push_back(nonLatin);
  return apps;
}

// The first line `command` prints, without its line end; empty when it prints none.
std::string firstLineOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out = buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The visible window of `pid` titled `title`, waited for (60 s); empty when none showed.
// Looked for every half second: a browser maps its window as "Untitled - Chromium" and
// takes the page's title a few seconds later, and `xdotool search --sync` gives up once a
// window of the process shows under another title. When none shows, says what did.
std::string windowOf(const std::string& title, pid_t pid) {
  const std::string search =
      "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string seen;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string id = firstLineOf(search + " --name '^" + title + "$'");
    if (!id.empty()) return id;
    sleepSeconds(0.5);
  }
  if (const std::string other = firstLineOf(search); !other.empty())
    seen = firstLineOf("xdotool getwindowname " + other + " 2>/dev/null");
  std::printf("no window titled \"%s\" in 60 s; %s\n", title.c_str(),
              seen.empty() ? "the process showed no window"
                           : ("its window is titled \"" + seen + "\"").c_str());
  return {};
}

// The spell each application in front is left alone for, the app stopped.
constexpr int kAloneSeconds = 20;

void BM_Footprint(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY: run through make bench (it starts the test desktop)");
    return;
  }
  const int seconds = spellSeconds();
  for (auto _ : state) {
    ScratchFolder folder;
    AccessibilityOn accessibility;
    if (!AccessibilityOn::enabled()) {
      state.SkipWithError("the session's accessibility bus did not switch on");
      return;
    }
    const auto workspace = folder.root / "ws";
    std::filesystem::create_directories(workspace / "agent");
    lumo::writeFileAtomically(workspace / "agent" / "onboarded.flag", "");
    writeJournalYear(workspace);
    Child app({appBinary()}, {"LUMO_WORKSPACE=" + workspace.string()});
    Child tray({LUMO_MINIMAL_TRAY}, {});
    sleepSeconds(10);  // both settle: launch work is not idle work
    if (!app.running() || !tray.running()) {
      state.SkipWithError("the app or the minimal tray did not keep running");
      return;
    }
    const long long appRss10 = residentKb(app.pid()), trayRss10 = residentKb(tray.pid());

    // Ordinary applications in front in turn, each left alone for a spell: Lumo's wakes and
    // CPU, and the calls it makes into the application (each one wakes it; at rest there
    // is no tree to walk again), beside the application's own wakes.
    struct Spell {
      std::string front;
      double appWakes = 0, trayWakes = 0, frontWakes = 0, ownWakes = 0, calls = 0;
      long long appTicks = 0, trayTicks = 0;
      long long appRssKb = 0, trayRssKb = 0;  // at the spell's end
    };
    std::vector<Spell> spells;
    std::vector<std::string> notShown;  // each gets a row that misses its goal, not silence
    const double perMinute = 60.0 / seconds;
    for (const FrontApp& front : frontApps(folder.root)) {
      Child window(front.args, {}, front.printsReady);
      const std::string id = front.printsReady ? window.lineStartingWith("ready ")
                                               : windowOf(front.title, window.pid());
      if (id.empty()) {
        std::printf("%s did not show: not measured\n", front.name.c_str());
        notShown.push_back(front.name);
        continue;
      }
      benchmark::DoNotOptimize(
          std::system(("xdotool windowactivate " + id + " >/dev/null 2>&1").c_str()));
      sleepSeconds(10);  // the app reads the new front window once
      // The application's own wakes (a caret, a page's timers) with the app stopped, before
      // and after the spell: a browser just started quiets down through it.
      const auto ownWakes = [&] {
        ::kill(app.pid(), SIGSTOP);
        WakeCount alone(window.pid(), true);
        sleepSeconds(kAloneSeconds);
        const double perMinuteAlone = static_cast<double>(alone.finish()) * 60.0 / kAloneSeconds;
        ::kill(app.pid(), SIGCONT);
        sleepSeconds(5);  // what the app missed meanwhile is not counted in the spell
        return perMinuteAlone;
      };
      const double ownBefore = ownWakes();
      lumo::test::A11yCalls calls;
      const long long app0 = cpuTicks(app.pid()), tray0 = cpuTicks(tray.pid());
      WakeCount appWoke(app.pid()), trayWoke(tray.pid()), frontWoke(window.pid(), true);
      sleepSeconds(seconds);
      Spell spell{front.name};
      spell.appTicks = cpuTicks(app.pid()) - app0;
      spell.trayTicks = cpuTicks(tray.pid()) - tray0;
      spell.appWakes = static_cast<double>(appWoke.finish()) * perMinute;
      spell.trayWakes = static_cast<double>(trayWoke.finish()) * perMinute;
      spell.frontWakes = static_cast<double>(frontWoke.finish()) * perMinute;
      spell.calls =
          calls.ok() ? static_cast<double>(calls.stop(app.pid(), window.pid())) * perMinute : -1;
      spell.ownWakes = std::max(ownBefore, ownWakes());
      spell.appRssKb = residentKb(app.pid());
      spell.trayRssKb = residentKb(tray.pid());
      std::printf(
          "%s in front: app %.0f wakes a minute (%zu threads ended in the spell; %lld "
          "counting only threads alive at its end), minimal tray %.0f; the %s %.0f from "
          "waits, %.0f at its own rate with the app stopped (the higher of before and after the "
          "spell); calls from the app into it "
          "over the bus %.0f a minute (a GTK or Chromium window takes them on a private "
          "connection, unseen)\n",
          front.name.c_str(), spell.appWakes, appWoke.ended(), appWoke.atEndsOnly(),
          spell.trayWakes, front.name.c_str(), spell.frontWakes, spell.ownWakes, spell.calls);
      spells.push_back(spell);
    }
    if (spells.empty()) {
      state.SkipWithError("no application showed in front");
      return;
    }
    const std::string appRollup = readAll("/proc/" + std::to_string(app.pid()) + "/smaps_rollup");
    const std::string trayRollup = readAll("/proc/" + std::to_string(tray.pid()) + "/smaps_rollup");
    const long long appRss = kilobytes(appRollup, "Rss");
    const long long trayRss = kilobytes(trayRollup, "Rss");
    printComparison(app.pid(), tray.pid(), seconds * static_cast<int>(spells.size()));

    // The front window changes every 2 s between two plain windows.
    Child first({LUMO_WINDOW_PROBE, "--title", "Footprint one", "--label", "one"}, {}, true);
    Child second({LUMO_WINDOW_PROBE, "--title", "Footprint two", "--label", "two"}, {}, true);
    const std::string ids[2] = {first.lineStartingWith("ready "),
                                second.lineStartingWith("ready ")};
    const long long appSwitch0 = cpuTicks(app.pid());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds); ++i) {
      const std::string command = "xdotool windowactivate " + ids[i % 2] + " >/dev/null 2>&1";
      benchmark::DoNotOptimize(std::system(command.c_str()));
      sleepSeconds(2);
    }
    const double switchSpell =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long appSwitch = cpuTicks(app.pid()) - appSwitch0;

    const long long appRssLater = residentKb(app.pid()), trayRssLater = residentKb(tray.pid());

    state.counters["app_rss_MB"] = static_cast<double>(appRss) / 1024;
    state.counters["tray_rss_MB"] = static_cast<double>(trayRss) / 1024;
    long long appIdle = 0, trayIdle = 0;
    for (const Spell& spell : spells) {
      appIdle += spell.appTicks;
      trayIdle += spell.trayTicks;
    }
    const double idleSeconds = static_cast<double>(seconds) * static_cast<double>(spells.size());
    const double idle = percentOfOneCore(appIdle, idleSeconds);
    const double switching = percentOfOneCore(appSwitch, switchSpell);
    std::printf(
        "CPU of one core: idle %.3f %% (minimal tray %.3f %%), switching every 2 s %.3f %%\n\n",
        idle, percentOfOneCore(trayIdle, idleSeconds), switching);
    const auto residentRow = [](const std::string& path, long long app, long long tray) {
      addRow(path, format("%.1f MB", static_cast<double>(app) / 1024),
             format("%.1f MB", static_cast<double>(tray) / 1024),
             tray > 0 ? static_cast<double>(app) / static_cast<double>(tray) : 0, 1.5);
    };
    residentRow("footprint: resident at 10 s (vs tray app)", appRss10, trayRss10);
    residentRow("footprint: resident after idle (vs tray app)", appRss, trayRss);
    residentRow("footprint: resident after minutes (vs tray app)", appRssLater, trayRssLater);
    // The figures before and after the non-Latin window came to the front.
    for (std::size_t i = 0; i < spells.size(); ++i) {
      if (spells[i].front != "non-Latin Qt editor") continue;
      if (i > 0)
        residentRow("footprint: resident, plain text only (vs tray)", spells[i - 1].appRssKb,
                    spells[i - 1].trayRssKb);
      residentRow("footprint: resident, non-Latin in front (vs tray)", spells[i].appRssKb,
                  spells[i].trayRssKb);
    }
    for (const Spell& spell : spells) {
      addRow("footprint: wakes a minute, " + spell.front + " (vs tray)",
             format("%.0f", spell.appWakes), format("%.0f", spell.trayWakes),
             spell.trayWakes > 0 ? spell.appWakes / spell.trayWakes : spell.appWakes);
      // Each call wakes the application; a walk of an unchanged tree made hundreds. A
      // browser's own wakes (thousands a minute) hide a few more: its row states no goal.
      const double caused = std::max(spell.calls, spell.frontWakes - spell.ownWakes);
      addRow("footprint: " + spell.front + " wakes caused a minute (vs 10)", format("%.0f", caused),
             "10", std::max(caused, 0.0) / 10, spell.front == "browser page" ? 0 : 1);
    }
    for (const std::string& name : notShown)
      addRow("footprint: " + name + " shown in front", "no", "yes", 2, 1);
    addRow("footprint: idle CPU (vs goal 0.1 %)", format("%.3f %%", idle), "0.100 %", idle / 0.1,
           1);
    addRow("footprint: switching CPU (vs goal 1 %)", format("%.3f %%", switching), "1.000 %",
           switching / 1.0, 1);
  }
}
BENCHMARK(BM_Footprint)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return reply ? reply->atom : 0;
}

// Every window in the tree whose _NET_WM_PID is `pid`, a few X round trips in all.
std::vector<xcb_window_t> windowsOf(xcb_connection_t* c, xcb_window_t root, xcb_atom_t pidAtom,
                                    pid_t pid) {
  std::vector<xcb_window_t> all, level{root};
  while (!level.empty()) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t w : level) cookies.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> next;
    for (auto cookie : cookies) {
      std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
          xcb_query_tree_reply(c, cookie, nullptr), &std::free);
      if (!tree) continue;
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
    }
    all.insert(all.end(), next.begin(), next.end());
    level = std::move(next);
  }
  std::vector<xcb_get_property_cookie_t> pids;
  for (xcb_window_t w : all)
    pids.push_back(xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
  std::vector<xcb_window_t> ours;
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, pids[i], nullptr), &std::free);
    if (reply && xcb_get_property_value_length(reply.get()) == 4 &&
        *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) ==
            static_cast<std::uint32_t>(pid))
      ours.push_back(all[i]);
  }
  return ours;
}

// Tells when a process's tray icon shows: its window that asks to be embedded
// (_XEMBED_INFO, _NET_WM_PID the process's) turns viewable, which the tray host makes it
// once docked. Looks over the whole window tree, a few X round trips each look.
class TrayIconWatch {
 public:
  TrayIconWatch() : c_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    if (xcb_connection_has_error(c_.get())) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data->root;
    pidAtom_ = internAtom(c_.get(), "_NET_WM_PID");
    xembedAtom_ = internAtom(c_.get(), "_XEMBED_INFO");
  }
  bool ok() const { return root_ != 0 && pidAtom_ != 0 && xembedAtom_ != 0; }

  bool shown(pid_t pid) {
    xcb_connection_t* c = c_.get();
    for (xcb_window_t w : windowsOf(c, root_, pidAtom_, pid)) {
      const auto embed = xcb_get_property(c, 0, w, xembedAtom_, XCB_ATOM_ANY, 0, 2);
      const auto attributes = xcb_get_window_attributes(c, w);
      std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> info(
          xcb_get_property_reply(c, embed, nullptr), &std::free);
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> state(
          xcb_get_window_attributes_reply(c, attributes, nullptr), &std::free);
      if (info && xcb_get_property_value_length(info.get()) > 0 && state &&
          state->map_state == XCB_MAP_STATE_VIEWABLE)
        return true;
    }
    return false;
  }

 private:
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c_;
  xcb_window_t root_ = 0;
  xcb_atom_t pidAtom_ = 0, xembedAtom_ = 0;
};

// Milliseconds from the spawn to the icon in the tray, or a negative figure when it did not
// show within 20 s; the process is ended afterwards.
double execToIcon(TrayIconWatch& watch, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
  const auto start = std::chrono::steady_clock::now();
  Child child(args, env);
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    if (watch.shown(child.pid())) {
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// Launches of each counted: enough that two slow ones (a busy machine) leave the median.
constexpr int kLaunches = 11;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// From exec to the icon in the tray, the app on an onboarded workspace beside the minimal
// tray, launched in turn (never both at once); the medians are compared. Each is launched
// once first, not counted: the first launch after a build reads its libraries from disk,
// which says more about the page cache than about the launch.
void BM_ExecToIcon(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY: run through make bench (it starts the test desktop)");
    return;
  }
  for (auto _ : state) {
    TrayIconWatch watch;
    if (!watch.ok()) {
      state.SkipWithError("the test display does not answer");
      return;
    }
    ScratchFolder folder;
    AccessibilityOn accessibility;
    const auto workspace = folder.root / "ws";
    std::filesystem::create_directories(workspace / "agent");
    lumo::writeFileAtomically(workspace / "agent" / "onboarded.flag", "");
    const std::string binary = appBinary();
    const auto launchApp = [&] {
      return execToIcon(watch, {binary}, {"LUMO_WORKSPACE=" + workspace.string()});
    };
    const auto launchTray = [&] { return execToIcon(watch, {LUMO_MINIMAL_TRAY}, {}); };
    launchApp();
    launchTray();
    std::vector<double> app, tray;
    for (int i = 0; i < kLaunches; ++i) {
      app.push_back(launchApp());
      tray.push_back(launchTray());
    }
    if (*std::min_element(app.begin(), app.end()) < 0 ||
        *std::min_element(tray.begin(), tray.end()) < 0) {
      state.SkipWithError("an icon did not show in the tray within 20 s");
      return;
    }
    std::printf("exec -> icon (ms): app");
    for (double ms : app) std::printf(" %.0f", ms);
    std::printf("; minimal tray");
    for (double ms : tray) std::printf(" %.0f", ms);
    std::printf("\n");
    const double appMs = median(app), trayMs = median(tray);
    state.counters["app_ms"] = appMs;
    state.counters["tray_ms"] = trayMs;
    addRow("footprint: exec to tray icon (vs tray app)", format("%.0f ms", appMs),
           format("%.0f ms", trayMs), appMs / trayMs, 1.2);
  }
}
BENCHMARK(BM_ExecToIcon)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A large workspace as a year of use leaves it: 500 spaces of 500 commitments, the verdicts
// the ledger keeps, the day's snoozes and items staged for review.
std::unique_ptr<lumo::bench::DayWorkspace> soakWorkspace() {
  auto day = std::make_unique<lumo::bench::DayWorkspace>(500, 500, 5000);
  const lumo::Workspace& workspace = day->workspace;
  workspace.scaffold("ana");
  lumo::writeFileAtomically(workspace.agentDir() / "onboarded.flag", "");
  const std::string today = lumo::localDayKey(std::chrono::system_clock::now());
  const lumo::SnoozeLedger snoozes(workspace);
  for (int i = 0; i < 40; ++i)
    snoozes.snooze("client-" + std::to_string(i * 11 % 500),
                   "the signed SOW for phase " + std::to_string(i * 13 % 500), today);
  const lumo::PendingStore pending(workspace, nullptr);
  const auto staged = sampleCommitments(
      3, [](int i) { return "send the revised deck, part " + std::to_string(i); });
  for (int s = 0; s < 500; s += 25) pending.stage("client-" + std::to_string(s), staged);
  day->settle();
  return day;
}

// The soak: launch and rest, six summons 20 s apart with the front window changing every
// 5 s, then the idle spell once the last card is sent away. Resident memory and CPU every
// 10 s; each idle sample is held to the rest's figure (their highest is the row).
void BM_Soak(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY: run through make bench (it starts the test desktop)");
    return;
  }
  // Two of the minute's passes (the nudge count, perception's sample): memory that crept
  // back would show in them; the samples of the five minutes first run here were flat.
  const int idleSeconds = 2 * spellSeconds();
  for (auto _ : state) {
    AccessibilityOn accessibility;
    const auto day = soakWorkspace();
    Child first({LUMO_WINDOW_PROBE, "--title", "Soak one", "--label", "one"}, {}, true);
    Child second({LUMO_WINDOW_PROBE, "--title", "Soak two", "--label", "two"}, {}, true);
    const std::string ids[2] = {first.lineStartingWith("ready "),
                                second.lineStartingWith("ready ")};
    Child app({appBinary()}, {"LUMO_WORKSPACE=" + day->workspace.root().string()});
    struct Sample {
      double at;
      long long rssKb, anonKb;
      double cpu;  // % of one core over the 10 s before
      const char* phase;
    };
    std::vector<Sample> samples;
    const auto start = std::chrono::steady_clock::now();
    long long ticks = cpuTicks(app.pid());
    double last = 0;
    const auto elapsed = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Runs until `until` s after launch, sampling every 10 s and calling `each` every 5 s.
    const auto spell = [&](double until, const char* phase, const std::function<void(int)>& each) {
      for (int step = 0; elapsed() < until; ++step) {
        if (each) each(step);
        sleepSeconds(5);
        if (elapsed() - last >= 10) {
          const long long now = cpuTicks(app.pid());
          const double took = elapsed() - last;
          const std::string status = readAll("/proc/" + std::to_string(app.pid()) + "/status");
          samples.push_back({elapsed(), kilobytes(status, "VmRSS"), kilobytes(status, "RssAnon"),
                             percentOfOneCore(now - ticks, took), phase});
          ticks = now;
          last = elapsed();
        }
      }
    };
    const auto switchWindow = [&](int step) {
      benchmark::DoNotOptimize(
          std::system(("xdotool windowactivate " + ids[step % 2] + " >/dev/null 2>&1").c_str()));
    };
    spell(60, "rest", switchWindow);
    if (!app.running()) {
      state.SkipWithError("the app did not keep running");
      return;
    }
    // Launch work on this workspace (the first nudge read, the pushed card) runs through most
    // of the rest: its lowest sample is the figure the process comes back to.
    long long restKb = 0;
    for (const auto& s : samples) restKb = restKb == 0 ? s.rssKb : std::min(restKb, s.rssKb);
    double until = 60;
    for (int summon = 0; summon < 6; ++summon) {
      ::kill(app.pid(), SIGUSR1);
      spell(until += 20, "summons", switchWindow);
    }
    // The last card is sent away as a person does (it holds the keyboard); what it read goes
    // within seconds after. Left alone it would close by itself after 90 s.
    benchmark::DoNotOptimize(std::system("xdotool key Escape >/dev/null 2>&1"));
    spell(until + 20, "card", nullptr);
    spell(until + 20 + idleSeconds, "idle", nullptr);

    long long peakKb = 0, idlePeakKb = 0;
    double idleCpu = 0;
    int idleSamples = 0;
    std::printf("\nsoak 500x500: resident memory (of it anonymous) and CPU every 10 s\n");
    for (const auto& s : samples) {
      std::printf("  %5.0f s  %-8s %8.1f MB (%6.1f) %7.3f %%\n", s.at, s.phase, megabytes(s.rssKb),
                  megabytes(s.anonKb), s.cpu);
      peakKb = std::max(peakKb, s.rssKb);
      if (std::string(s.phase) == "idle") {
        idlePeakKb = std::max(idlePeakKb, s.rssKb);
        idleCpu += s.cpu;
        ++idleSamples;
      }
    }
    if (idleSamples > 0) idleCpu /= idleSamples;
    const double rest = static_cast<double>(std::max(restKb, 1LL));
    addRow("soak 500x500: peak resident (vs lowest at rest)", format("%.1f MB", megabytes(peakKb)),
           format("%.1f MB", megabytes(restKb)), static_cast<double>(peakKb) / rest);
    addRow("soak 500x500: idle resident (vs lowest at rest)",
           format("%.1f MB", megabytes(idlePeakKb)), format("%.1f MB", megabytes(restKb)),
           static_cast<double>(idlePeakKb) / rest, 1.2);
    addRow("soak 500x500: idle CPU (vs goal 0.1 %)", format("%.3f %%", idleCpu), "0.100 %",
           idleCpu / 0.1, 1);
    state.counters["rest_MB"] = megabytes(restKb);
    state.counters["idle_peak_MB"] = megabytes(idlePeakKb);
  }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The run time of a process's main thread (its GUI thread), read every 10 ms on a thread of
// the bench: the longest stretch it kept running (intervals in which it ran at least half
// the time, joined), the pause a click arriving then would meet.
class MainThreadStretch {
 public:
  explicit MainThreadStretch(pid_t pid)
      : path_("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat"),
        thread_([this] { run(); }) {}
  ~MainThreadStretch() { stop(); }
  double longestMs() {
    stop();
    return static_cast<double>(longest_) / 1e6;
  }

 private:
  long long ranNs() const { return std::atoll(readAll(path_).c_str()); }
  void run() {
    constexpr long long kIntervalNs = 10'000'000;
    long long last = ranNs(), stretch = 0;
    while (!stopped_) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(kIntervalNs));
      const long long now = ranNs();
      const long long ran = now - last;
      last = now;
      stretch = ran >= kIntervalNs / 2 ? stretch + ran : ran;
      longest_ = std::max(longest_, stretch);
    }
  }
  void stop() {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string path_;
  std::atomic<bool> stopped_{false};
  long long longest_ = 0;
  std::thread thread_;
};

// LUMO_BENCH_REST_SPELLS names the spells to run (e.g. "idle,changing"); all by default.
bool restSpellWanted(const std::string& phase) {
  const char* raw = std::getenv("LUMO_BENCH_REST_SPELLS");
  if (raw == nullptr || *raw == '\0') return true;
  std::stringstream names(raw);
  for (std::string name; std::getline(names, name, ',');)
    if (name == phase) return true;
  return false;
}

int restSeconds() {
  const char* raw = std::getenv("LUMO_BENCH_REST_SECONDS");
  const int seconds = raw != nullptr ? std::atoi(raw) : 600;
  return seconds > 0 ? seconds : 600;
}

// The app on an onboarded workspace of its own: empty, or 500 spaces of 500 commitments with
// 90,000 verdicts.
struct OnboardedApp {
  std::unique_ptr<lumo::bench::DayWorkspace> day;
  std::unique_ptr<ScratchFolder> emptyFolder;
  lumo::Workspace workspace;
  Child app;

  explicit OnboardedApp(bool large)
      : day(large ? std::make_unique<lumo::bench::DayWorkspace>(500, 500, 90000) : nullptr),
        emptyFolder(large ? nullptr : std::make_unique<ScratchFolder>()),
        workspace(large ? day->workspace : lumo::Workspace(emptyFolder->root / "ws")),
        app(launch(workspace)) {}

 private:
  static Child launch(lumo::Workspace& workspace) {
    workspace.scaffold("ana");
    lumo::writeFileAtomically(workspace.agentDir() / "onboarded.flag", "");
    return Child({appBinary()}, {"LUMO_WORKSPACE=" + workspace.root().string()});
  }
};

// The real app at rest on an empty workspace and on one of 500 spaces of 500 commitments
// with 90,000 verdicts, accessibility on: a spell idle, a spell with an editor in front,
// then a spell in which another process (this one) appends a verdict every second and
// creates and removes 50 spaces. CPU and resident memory every 10 s, the GUI thread's
// longest stretch of running and the wakes of each thread (by name) in each spell; the
// large workspace's figures are held to the empty one's. LUMO_BENCH_REST_SECONDS sets each
// spell (default ten minutes); LUMO_FOOTPRINT_APP measures another build.
void BM_WorkspaceRest(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY: run through make bench (it starts the test desktop)");
    return;
  }
  const int seconds = restSeconds();
  struct Spell {
    double cpu = 0;                               // mean % of one core over its samples
    double peakCpu = 0;                           // the highest 10 s sample
    long long rssKb = 0;                          // the highest sample
    long long anonKb = 0;                         // of it anonymous (the heap), highest sample
    double longestMs = 0;                         // the GUI thread's longest stretch
    double wakes = 0;                             // a minute, every thread
    double waits = 0;                             // of them wakes from a wait (voluntary)
    std::map<std::string, double> wakesByThread;  // a minute, by thread name
    std::map<std::string, double> waitsByThread;  // of them from a wait
    bool ran = false;
  };
  struct Run {
    std::string name;
    Spell idle, editor, changing;
  };
  std::vector<Run> runs;
  for (auto _ : state) {
    // An onboarded operator's desktop: the app reads the front window as in daily use.
    AccessibilityOn accessibility;
    if (!AccessibilityOn::enabled()) {
      state.SkipWithError("the session's accessibility bus did not switch on");
      return;
    }
    for (const bool large : {false, true}) {
      OnboardedApp launched(large);
      lumo::Workspace& workspace = launched.workspace;
      Child& app = launched.app;
      // Launch work: the first read of every space, and the day card it pushes, which stays
      // up for 24 s once that read lands (at 500x500 it kept the idle spell's first 40 s busy).
      sleepSeconds(60);
      if (!app.running()) {
        state.SkipWithError("the app did not keep running");
        return;
      }
      // Samples every 10 s for `seconds`, calling `each` every second.
      const auto spell = [&](const char* phase, const std::function<void(int)>& each) {
        Spell out;
        if (!restSpellWanted(phase)) return out;
        out.ran = true;
        const char* logDir = std::getenv("LUMO_BENCH_WAKE_LOG");
        MainThreadStretch stretch(app.pid());
        WakeCount woke(app.pid(), false,
                       logDir != nullptr && *logDir
                           ? std::string(logDir) + "/" + (large ? "large-" : "empty-") + phase
                           : std::string());
        WakeCount waited(app.pid(), true);
        int samples = 0;
        for (int tenth = 0; tenth < seconds / 10; ++tenth) {
          const long long ticks = cpuTicks(app.pid());
          const auto from = std::chrono::steady_clock::now();
          for (int second = 0; second < 10; ++second) {
            if (each) each(tenth * 10 + second);
            std::this_thread::sleep_until(from + std::chrono::seconds(second + 1));
          }
          const double cpu = percentOfOneCore(cpuTicks(app.pid()) - ticks, 10);
          const std::string status = readAll("/proc/" + std::to_string(app.pid()) + "/status");
          const long long rss = kilobytes(status, "VmRSS"), anon = kilobytes(status, "RssAnon");
          std::printf("  %-6s %-8s %5d s %8.1f MB (%6.1f) %7.3f %%\n", large ? "large" : "empty",
                      phase, (tenth + 1) * 10, megabytes(rss), megabytes(anon), cpu);
          out.cpu += cpu;
          out.peakCpu = std::max(out.peakCpu, cpu);
          out.rssKb = std::max(out.rssKb, rss);
          out.anonKb = std::max(out.anonKb, anon);
          ++samples;
        }
        if (samples > 0) out.cpu /= samples;
        out.longestMs = stretch.longestMs();
        const double perMinute = 60.0 / (samples * 10);
        out.wakes = static_cast<double>(woke.finish()) * perMinute;
        out.waits = static_cast<double>(waited.finish()) * perMinute;
        for (const auto& [name, n] : woke.byName())
          out.wakesByThread[name] = static_cast<double>(n) * perMinute;
        for (const auto& [name, n] : waited.byName())
          out.waitsByThread[name] = static_cast<double>(n) * perMinute;
        return out;
      };
      Run run;
      run.name = large ? "500x500, 90,000 verdicts" : "empty";
      run.idle = spell("idle", nullptr);
      if (restSpellWanted("editor")) {
        // An editor in front, left alone: its tree was read as it came to the front. The
        // second run's editor came up under the first one's window id in every run measured
        // (the server hands a gone client's ids on; the window manager still named that dead
        // window active): a switch all the same, or each minute's sample reads it again.
        std::string notes;
        for (int i = 0; i < 60; ++i) notes += "Line " + std::to_string(i) + " of the notes\n";
        Child editor({LUMO_GTK_PROBE, "--title", "Notes", "--view", notes, "--focus-edit"}, {},
                     true);
        const std::string id = editor.lineStartingWith("ready ");
        if (id.empty()) {
          state.SkipWithError("the editor did not show");
          return;
        }
        benchmark::DoNotOptimize(
            std::system(("xdotool windowactivate " + id + " >/dev/null 2>&1").c_str()));
        sleepSeconds(10);  // the app reads the new front window once
        run.editor = spell("editor", nullptr);
      }
      // The editor's close changes the front window: the app's burst of reads of what is in
      // front then (62 wakes of its main thread in the empty run, in the first 0.1 s) belongs
      // to no spell. Counted in the changing spell it was half of a short spell's wakes.
      if (restSpellWanted("editor")) sleepSeconds(10);
      // A verdict a second on a real row, a space created or removed every `seconds` / 100.
      const lumo::ResolutionLedger verdicts(workspace);
      const int churnEvery = std::max(1, seconds / 100);
      int churned = 0;
      run.changing = spell("changing", [&](int second) {
        const int k = second * 37;
        verdicts.resolve("client-" + std::to_string(k % 500),
                         "the signed SOW for phase " + std::to_string(k % 500),
                         lumo::CommitmentResolution::Status::done, std::nullopt,
                         lumo::formatIso(std::chrono::system_clock::now()));
        if (second % churnEvery != 0 || churned >= 100) return;
        const std::string id = "churn-" + std::to_string(churned / 2);
        if (churned % 2 == 0) {
          workspace.ensureSpace(id, "Churn " + std::to_string(churned / 2), "client",
                                lumo::CloudPolicy::redacted);
          lumo::FileMemoryStore(workspace).replaceCommitments(
              id, sampleCommitments(500, [](int i) { return "churned row " + std::to_string(i); }));
        } else {
          std::filesystem::remove_all(workspace.spaceDir(id));
        }
        ++churned;
      });
      if (!app.running()) {
        state.SkipWithError("the app did not keep running through the changes");
        return;
      }
      runs.push_back(run);
    }
  }
  if (runs.size() != 2) return;
  const Run& empty = runs[0];
  const Run& large = runs[1];
  for (const Run* run : {&empty, &large}) {
    std::printf(
        "%s: idle %.3f %% (peak %.3f %%), %.1f MB, longest GUI stretch %.0f ms; changing "
        "%.3f %% (peak %.3f %%), %.1f MB, longest GUI stretch %.0f ms\n",
        run->name.c_str(), run->idle.cpu, run->idle.peakCpu, megabytes(run->idle.rssKb),
        run->idle.longestMs, run->changing.cpu, run->changing.peakCpu,
        megabytes(run->changing.rssKb), run->changing.longestMs);
  }
  // Wakes a minute by thread, each spell beside the others: which timer or worker wakes.
  for (const Run* run : {&empty, &large}) {
    std::set<std::string> names;
    for (const Spell* s : {&run->idle, &run->editor, &run->changing})
      for (const auto& [name, n] : s->wakesByThread) names.insert(name);
    // Each cell: every wake, and in brackets those forced on a running thread (a busy
    // machine's preemptions, not the app's own doing).
    std::printf("%s: wakes a minute by thread (forced) %15s %15s %15s\n", run->name.c_str(), "idle",
                "editor", "changing");
    const auto of = [](const std::map<std::string, double>& byThread, const std::string& name) {
      const auto at = byThread.find(name);
      return at == byThread.end() ? 0.0 : at->second;
    };
    const auto cell = [](double all, double waits) {
      char text[48];
      std::snprintf(text, sizeof text, "%.1f (%.1f)", all, all - waits);
      return std::string(text);
    };
    for (const std::string& name : names) {
      std::printf("  %-40s", name.c_str());
      for (const Spell* s : {&run->idle, &run->editor, &run->changing})
        std::printf(" %15s", cell(of(s->wakesByThread, name), of(s->waitsByThread, name)).c_str());
      std::printf("\n");
    }
    std::printf("  %-40s", "(every thread)");
    for (const Spell* s : {&run->idle, &run->editor, &run->changing})
      std::printf(" %15s", cell(s->wakes, s->waits).c_str());
    std::printf("\n");
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : a; };
  // The resting rows need the idle spells (LUMO_BENCH_REST_SPELLS may leave them out).
  if (empty.idle.ran && large.idle.ran) {
    for (const Run* run : {&empty, &large}) {
      const std::string name = run == &empty ? "empty" : "500x500";
      addRow("rest " + name + ": wakes a minute (vs goal 10)", format("%.1f", run->idle.wakes),
             "10", run->idle.wakes / 10, 1);
      if (run->editor.ran)
        addRow("rest " + name + ", editor in front: wakes a minute (vs 10)",
               format("%.1f", run->editor.wakes), "10", run->editor.wakes / 10, 1);
    }
    // Each thread's wakes at rest, the large workspace beside the empty one: which timer or
    // worker keeps the figure where it is, and whether any of them grows with the workspace.
    std::set<std::string> idleThreads;
    for (const Run* run : {&empty, &large})
      for (const auto& byThread : run->idle.wakesByThread) idleThreads.insert(byThread.first);
    const auto idleWakesOf = [](const Run& run, const std::string& thread) {
      const auto at = run.idle.wakesByThread.find(thread);
      return at == run.idle.wakesByThread.end() ? 0.0 : at->second;
    };
    for (const std::string& thread : idleThreads) {
      const double big = idleWakesOf(large, thread), none = idleWakesOf(empty, thread);
      addRow("rest 500x500 idle, " + thread + ": wakes a minute (vs empty)", format("%.1f", big),
             format("%.1f", none), ratio(big, none));
    }
    addRow("rest 500x500: idle CPU (vs goal 0.1 %)", format("%.3f %%", large.idle.cpu), "0.100 %",
           large.idle.cpu / 0.1, 1);
    addRow("rest 500x500: idle CPU (vs empty workspace)", format("%.3f %%", large.idle.cpu),
           format("%.3f %%", empty.idle.cpu), ratio(large.idle.cpu, empty.idle.cpu));
    addRow("rest 500x500: longest GUI stretch (vs 50 ms)", format("%.0f ms", large.idle.longestMs),
           "50 ms", large.idle.longestMs / 50, 1);
    addRow("rest empty: longest GUI stretch (vs 50 ms)", format("%.0f ms", empty.idle.longestMs),
           "50 ms", empty.idle.longestMs / 50, 1);
    addRow("rest 500x500: idle resident (vs empty workspace)",
           format("%.1f MB", megabytes(large.idle.rssKb)),
           format("%.1f MB", megabytes(empty.idle.rssKb)),
           ratio(static_cast<double>(large.idle.rssKb), static_cast<double>(empty.idle.rssKb)));
    // The part that can grow with the workspace: what a shown card maps of code, fonts and the
    // X server's shared image is the same at any size beyond empty (which shows none).
    addRow("rest 500x500: idle anonymous resident (vs empty)",
           format("%.1f MB", megabytes(large.idle.anonKb)),
           format("%.1f MB", megabytes(empty.idle.anonKb)),
           ratio(static_cast<double>(large.idle.anonKb), static_cast<double>(empty.idle.anonKb)));
    // While another process writes: the figures stay near the idle ones, for either size.
  }
  // issue 92: wakes under change. A change waits for the minute pass, so the changing
  // spell's wakes from a wait stay within a pass's worth of the idle ones at any size
  // (a pass under change: the read on the nudges' worker, its landing, the heap's trim).
  // Forced switches are left out of the bound: they follow the machine's load and the
  // pass's CPU, which has a row of its own.
  constexpr double kChangedPassWakes = 10;
  for (const Run* run : {&empty, &large}) {
    if (!run->changing.ran || !run->idle.ran) continue;
    const std::string name = run == &empty ? "empty" : "500x500";
    std::printf("issue 92: changing %s: %.1f wakes a minute (%.1f from a wait), idle %.1f (%.1f)\n",
                name.c_str(), run->changing.wakes, run->changing.waits, run->idle.wakes,
                run->idle.waits);
    const double bound = run->idle.waits + kChangedPassWakes;
    addRow("issue 92: changing " + name + ": wakes from a wait a minute (vs idle + 10)",
           format("%.1f", run->changing.waits), format("%.1f", bound),
           ratio(run->changing.waits, bound), 1);
  }
  for (const Run* run : {&empty, &large}) {
    if (!run->changing.ran) continue;
    const std::string name = run == &empty ? "empty" : "500x500";
    if (run->idle.ran)
      addRow("changing " + name + ": peak resident (vs idle)",
             format("%.1f MB", megabytes(run->changing.rssKb)),
             format("%.1f MB", megabytes(run->idle.rssKb)),
             ratio(static_cast<double>(run->changing.rssKb), static_cast<double>(run->idle.rssKb)),
             1.25);
    addRow("changing " + name + ": CPU (vs goal 1 %)", format("%.3f %%", run->changing.cpu),
           "1.000 %", run->changing.cpu / 1.0, 1);
    addRow("changing " + name + ": longest GUI stretch (vs 50 ms)",
           format("%.0f ms", run->changing.longestMs), "50 ms", run->changing.longestMs / 50, 1);
  }
  state.counters["large_idle_cpu"] = large.idle.cpu;
  state.counters["large_idle_MB"] = megabytes(large.idle.rssKb);
  state.counters["large_idle_wakes_a_minute"] = large.idle.wakes;
}
BENCHMARK(BM_WorkspaceRest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The app's viewable windows (_NET_WM_PID the process's, anywhere in the tree) and their
// heights: a summoned card or notice is one that was not viewable before the summon.
class ShownWindows {
 public:
  ShownWindows() : c_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    if (xcb_connection_has_error(c_.get())) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_.get())).data->root;
    pidAtom_ = internAtom(c_.get(), "_NET_WM_PID");
  }
  bool ok() const { return root_ != 0 && pidAtom_ != 0; }

  std::map<xcb_window_t, int> of(pid_t pid) {
    xcb_connection_t* c = c_.get();
    std::map<xcb_window_t, int> shown;
    for (xcb_window_t w : windowsOf(c, root_, pidAtom_, pid)) {
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> state(
          xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
      if (!state || state->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
          xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
      shown[w] = geometry ? geometry->height : 0;
    }
    return shown;
  }

 private:
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c_;
  xcb_window_t root_ = 0;
  xcb_atom_t pidAtom_ = 0;
};

// Whether `now` shows a window `before` did not, or one grown taller.
bool newlyShown(const std::map<xcb_window_t, int>& before, const std::map<xcb_window_t, int>& now) {
  for (const auto& [window, height] : now) {
    const auto was = before.find(window);
    if (was == before.end() || height > was->second) return true;
  }
  return false;
}

// Summon to card: the real app on an empty workspace and on 500 spaces of 500 commitments
// with 90,000 verdicts, summoned as the summon key does (SIGUSR1) five times once its launch
// work is done, each card sent away with Escape; the milliseconds from the signal to the
// card's window viewable, polled every 5 ms. LUMO_FOOTPRINT_APP measures another build.
void BM_SummonToCard(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no DISPLAY: run through make bench (it starts the test desktop)");
    return;
  }
  ShownWindows windows;
  if (!windows.ok()) {
    state.SkipWithError("no X connection");
    return;
  }
  constexpr int kSummons = 5;
  std::vector<double> figures[2];
  for (auto _ : state) {
    for (const bool large : {false, true}) {
      OnboardedApp launched(large);
      Child& app = launched.app;
      sleepSeconds(30);  // launch work: the first reads, the pushed card
      if (!app.running()) {
        state.SkipWithError("the app did not keep running");
        return;
      }
      const auto quiet = [&](const std::map<xcb_window_t, int>& rest, double seconds) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
          if (!newlyShown(rest, windows.of(app.pid()))) return true;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
      };
      // The launch's pushed card goes by itself (it never takes the keyboard).
      auto rest = windows.of(app.pid());
      for (auto it = rest.begin(); it != rest.end();) it = it->second > 100 ? rest.erase(it) : ++it;
      quiet(rest, 120);
      for (int summon = 0; summon < kSummons; ++summon) {
        const auto before = windows.of(app.pid());
        const auto start = std::chrono::steady_clock::now();
        ::kill(app.pid(), SIGUSR1);
        double ms = -1;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
          if (newlyShown(before, windows.of(app.pid()))) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("  summon %-6s %d: %8.0f ms\n", large ? "large" : "empty", summon + 1, ms);
        figures[large ? 1 : 0].push_back(ms);
        // Sent away as a person does; a notice that keeps no keyboard goes by itself.
        sleepSeconds(1);
        benchmark::DoNotOptimize(std::system("xdotool key Escape >/dev/null 2>&1"));
        quiet(before, 30);
        sleepSeconds(2);
      }
    }
  }
  if (figures[0].empty() || figures[1].empty()) return;
  const double empty = median(figures[0]), large = median(figures[1]);
  const double firstLarge = figures[1].front();
  addRow("summon to card 500x500 (vs empty workspace)", format("%.0f ms", large),
         format("%.0f ms", empty), empty > 0 ? large / empty : large);
  addRow("first summon to card 500x500 (vs empty)", format("%.0f ms", firstLarge),
         format("%.0f ms", figures[0].front()),
         figures[0].front() > 0 ? firstLarge / figures[0].front() : firstLarge);
  state.counters["large_summon_ms"] = large;
  state.counters["empty_summon_ms"] = empty;
}
BENCHMARK(BM_SummonToCard)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
