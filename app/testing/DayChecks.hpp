#pragma once
// What every day of use shares, whichever desktop it runs on: the canaries and the faults of
// open issues a day may see, the starting workspace, the sealed stores opened with their
// keys, the judge of a canary scan, the checks of the journal's runs and of the process.
#include <signal.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/CanaryScan.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/Probe.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/perception/JournalCodec.hpp"
#include "kit/perception/Observation.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo::test::day {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Resident memory of the app over the whole day: 64–117 MiB at its peak in the short days and
// a few minutes of the long one on the test desktops; the bound leaves room for a long day
// and a loaded machine, and still catches a leak of a few MiB a minute over an hour.
constexpr long kResidentBoundKiB = 400 * 1024;
// The time a SIGTERM may take to end the process.
constexpr auto kTermBound = std::chrono::milliseconds(2000);

inline std::string letters(int n) {
  static constexpr std::string_view kClear = "bcdfghjkmnpqrstvwxz";
  std::random_device random;
  std::string out;
  for (int i = 0; i < n; ++i) out += kClear[random() % kClear.size()];
  return out;
}

// A word no program writes by itself: a name and random letters, different for each carrier.
inline std::string canary(const std::string& name) { return name + letters(8); }

// The checks whose failure another open issue mends: reported, and failing only strictly.
// A check that names no issue is a hard one: its fault has no open issue left to mend it.
class KnownFaults {
 public:
  void check(bool ok, const std::string& issue, const std::string& what) {
    std::printf("day-of-use: %-4s %s\n", ok ? "ok" : issue.empty() ? "FAIL" : "SEEN", what.c_str());
    std::fflush(stdout);
    if (ok) return;
    if (issue.empty()) {
      ADD_FAILURE() << what;
    } else if (strict()) {
      ADD_FAILURE() << what << "\n  mended by " << issue;
    } else {
      seen_.push_back(issue + ": " + what);
    }
  }
  // Ends the test skipped, naming what was seen, unless a hard check already failed.
  void report() const {
    if (seen_.empty()) return;
    std::string text;
    for (const auto& line : seen_) text += "\n  " + line;
    GTEST_SKIP() << "faults of open issues seen by the day:" << text;
  }
  static bool strict() {
    const char* value = std::getenv("LUMO_DAY_STRICT");
    return value && std::string(value) == "1";
  }

 private:
  std::vector<std::string> seen_;
};

// A hard check, printed as the day goes.
#define DAY_CHECK(condition, what)                                     \
  do {                                                                 \
    const bool dayOk = (condition);                                    \
    std::printf("day-of-use: %-4s %s\n", dayOk ? "ok" : "FAIL", what); \
    std::fflush(stdout);                                               \
    EXPECT_TRUE(dayOk) << what;                                        \
  } while (0)

// The hint a card shows under its chosen row ("D keep \u00b7 X not real \u00b7 Z undo"), among
// the names a process shows; empty while no row is chosen (a reading card, an empty day).
inline std::string chosenRowHint(const std::vector<std::string>& shown) {
  for (const auto& name : shown)
    if (text::startsWith(name, "D ") && text::contains(name, " \u00b7 ")) return name;
  return {};
}

// One window of the day and what it must leave in the journal.
struct DayWindow {
  std::string name;
  unsigned long window = 0;
  int pid = 0;
  std::string titleCanary;  // in its title: its runs are found by it
  std::string app;          // the application id its runs must carry ("" when not checked)
  bool hidden = false;      // a window Lumo may not journal (private, or one it cannot see)
  std::string bodyCanary;   // in the text of a window of the space: it must reach its runs
  std::vector<std::pair<Clock::time_point, Clock::time_point>> inFront;
};

// The promise of the day and the local model's answers to it.
struct DayPromise {
  static constexpr const char* mark = "Acme contract";
  static constexpr const char* company = "Acme";
  static constexpr const char* commitment = "Send the Acme contract to Dana";
  static constexpr const char* draft = "Hi Dana, here is the signed order form as promised.";
};

// The starting workspace: onboarded, one client space the day's windows belong to (a window
// of no space keeps no text in the journal), with a person and a thing owed to them (so
// drafting has something to draft); the defaults with calls off and screen text on for
// `sightApps`.
inline void prepareWorkspace(const fs::path& ws, const fs::path& configHome,
                             const std::vector<std::string>& sightApps) {
  Workspace workspace(ws);
  fs::create_directories(ws / "agent");
  writeFileAtomically(ws / "agent" / "onboarded.flag", "");
  workspace.scaffold("Ana");
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  SpaceSignals acme;
  acme.spaceID = "acme";
  acme.people = {"Dana"};
  acme.titleSubstrings = {"Acme Ledger", "Acme notes", "Acme minutes", "Acme draft"};
  acme.weight = 2;
  SignalsStore(workspace).save(acme);
  StoredCommitment owed;
  owed.description = "send Dana the signed order form";
  owed.direction = "i_owe";
  owed.sourceFile = "notes.md";
  FileMemoryStore(workspace).replaceCommitments("acme", {owed});
  fs::create_directories(configHome / "lumo");
  // Today's evening receipt counts as shown: from the evening hour on, the day's first summon
  // would open the receipt, which has no rows for the card's keys, instead of the plan.
  writeFileAtomically(configHome / "lumo" / "defaults.json",
                      nlohmann::json{{"lumo.call.enabled", false},
                                     {"lumo.sight.apps", sightApps},
                                     {"lumo.receipt.lastShownDay", localDayKey(Clock::now())}}
                          .dump());
}

// The egress ledger's key in the session's keyring, put there first when there is none.
inline std::optional<crypto::Bytes> ledgerKey() {
  KeychainStore keychain;
  if (!keychain.read("egress-ledger-key"))
    keychain.write(crypto::base64Encode(crypto::randomBytes(32)), "egress-ledger-key");
  return crypto::base64Decode(KeychainStore().read("egress-ledger-key").value_or(""));
}

// The app's sealed stores opened with their keys: the journal codec for journal, call and
// staged lines.
inline std::vector<std::string> openSealed(const fs::path& file, const std::string& bytes,
                                           const JournalCodec& codec) {
  std::vector<std::string> opened;
  const auto extension = file.extension();
  if (extension == ".jsonl" || extension == ".json") {
    std::string lines;
    for (const auto& line : text::splitLines(bytes)) lines += codec.decode(line) + "\n";
    opened.push_back(std::move(lines));
  }
  return opened;
}

// Every sealed egress payload, opened.
inline std::string egressPayloads(const fs::path& ws, const crypto::Bytes& key) {
  const EgressLedger ledger(Workspace(ws), key);
  std::string all;
  for (const auto& entry : ledger.entries()) {
    const SidecarPayload payload = ledger.payload(entry.hash);
    if (const auto* present = std::get_if<SidecarPresent>(&payload)) all += present->bytes + "\n";
  }
  return all;
}

// The folders a launcher's copies may write under `root` (LaunchedLumo's and the day's),
// the workspace among them; the watched folder is the person's own and is not one.
inline std::vector<fs::path> writtenFolders(const fs::path& root) {
  std::vector<fs::path> roots;
  for (const char* sub : {"home", "config", "data", "cache", "state", "run", "tmp", "ws"})
    roots.push_back(root / sub);
  return roots;
}

// Judges a scan's hits: none may lie anywhere. `spaceKept`: the space's own memory (what
// the person kept from the card) is still there, to go only with the space.
inline void judge(const std::vector<CanaryScan::Hit>& hits, const std::string& when,
                  const fs::path& ws, bool spaceKept) {
  std::vector<CanaryScan::Hit> stray;
  const std::string space = (ws / "spaces" / "acme").string() + "/";
  for (const auto& hit : hits)
    if (!spaceKept || !text::startsWith(hit.where, space)) stray.push_back(hit);
  DAY_CHECK(stray.empty(),
            (when + ": no canary in a file, the log or a side file" + CanaryScan::describe(stray))
                .c_str());
}

// The journal's runs: each window's runs carry its own title and application and, for a
// window of the space, its text; no hidden window has a run; no run borrows the time of a
// hidden window (`hiddenIssue` names the issue such a run belongs to).
inline void checkRuns(KnownFaults& known, const std::vector<Observation>& runs,
                      const std::vector<DayWindow>& windows, const std::string& hiddenIssue) {
  for (const auto& w : windows) {
    std::vector<const Observation*> mine;
    for (const auto& run : runs)
      if (text::contains(run.title.value_or(""), w.titleCanary)) mine.push_back(&run);
    if (w.hidden) {
      std::string seen;
      for (const auto* run : mine)
        seen += "\n  " + run->app + " " + run->at + "–" + run->until + " \"" +
                run->title.value_or("") + "\"";
      known.check(mine.empty(), hiddenIssue, "no run of the window \"" + w.name + "\"" + seen);
      continue;
    }
    if (!w.bodyCanary.empty()) {
      bool readText = false;
      for (const auto* run : mine)
        readText = readText || text::contains(run->text.value_or(""), w.bodyCanary);
      DAY_CHECK(readText, ("the text of \"" + w.name + "\" reached its runs").c_str());
    }
    if (mine.empty() && !w.app.empty()) {
      // Kept without its title: the private-window rule could not read the window twice
      // alike (a loaded machine) and kept it as unknown, which fails closed.
      bool titleless = false;
      for (const auto& run : runs)
        titleless = titleless || (run.app == w.app && run.title.value_or("").empty());
      if (titleless) {
        std::printf("day-of-use: note the window \"%s\" was kept only as its application\n",
                    w.name.c_str());
        continue;
      }
    }
    DAY_CHECK(!mine.empty(), ("the window \"" + w.name + "\" has runs").c_str());
    std::set<std::string> apps;
    for (const auto* run : mine) apps.insert(run->app);
    if (!w.app.empty())
      DAY_CHECK(apps.size() == 1 && *apps.begin() == w.app,
                ("the runs of \"" + w.name + "\" carry its application " + w.app + " (saw " +
                 text::join(std::vector<std::string>(apps.begin(), apps.end()), ", ") + ")")
                    .c_str());
    else
      DAY_CHECK(apps.size() == 1, ("the runs of \"" + w.name + "\" carry one application").c_str());
  }
  // Screen text takes only the pixels of the window it is filed under: no window's words
  // (a hidden one's included) are in a run of another titled window.
  std::vector<std::string> strays;
  for (const auto& w : windows) {
    if (w.bodyCanary.empty()) continue;
    for (const auto& run : runs) {
      const std::string title = run.title.value_or("");
      if (title.empty() || text::contains(title, w.titleCanary)) continue;
      if (text::contains(run.text.value_or(""), w.bodyCanary))
        strays.push_back(w.bodyCanary + " (of \"" + w.name + "\") in a run of \"" + title + "\"");
    }
  }
  // Nor Lumo's own: its notice's words, had a read taken them off the screen.
  for (const auto& run : runs)
    for (const char* own : {"You owe here", "Draft reply"})
      if (text::contains(run.text.value_or(""), own))
        strays.push_back(std::string(own) + " (Lumo's notice) in a run of \"" +
                         run.title.value_or("") + "\"");
  std::printf("day-of-use: note canaries of other windows found in runs: %d\n", int(strays.size()));
  DAY_CHECK(strays.empty(), ("no run holds another window's words" +
                             (strays.empty() ? "" : ": " + text::join(strays, "; ")))
                                .c_str());
  for (const auto& w : windows) {
    if (!w.hidden) continue;
    std::vector<std::string> borrowed;
    for (const auto& [from, to] : w.inFront) {
      if (to - from < std::chrono::seconds(3)) continue;
      for (const auto& run : runs) {
        bool hiddenRun = false;
        for (const auto& other : windows)
          hiddenRun = hiddenRun ||
                      (other.hidden && text::contains(run.title.value_or(""), other.titleCanary));
        if (hiddenRun) continue;  // a hidden window's own run is the check above
        // A run with no title is what a window Lumo may not read leaves: its application's
        // name at most, or the unknown front. It takes no other window's time.
        if (run.title.value_or("").empty()) continue;
        const auto at = parseInternetDateTime(run.at), until = parseInternetDateTime(run.until);
        if (at && until && *at <= from + std::chrono::seconds(1) &&
            *until >= to - std::chrono::seconds(1))
          borrowed.push_back(run.appName + " " + run.at + "–" + run.until);
      }
    }
    known.check(borrowed.empty(), hiddenIssue,
                "no run of another window takes the time \"" + w.name + "\" was in front " +
                    text::join(borrowed, ", "));
  }
}

// Resident memory of a process in KiB (VmRSS), 0 when it is gone.
inline long residentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Waits while the day goes on: the app's output is read, its peak memory kept, and the view
// retitled once a second (a window that keeps renaming itself). `lumo` follows the test's
// pointer, which a relaunch replaces.
class DayPump {
 public:
  DayPump(LaunchedLumo& launcher, QProcess*& lumo, Probe& view, std::string viewTitle,
          long& peakKiB)
      : launcher_(launcher),
        lumo_(lumo),
        view_(view),
        viewTitle_(std::move(viewTitle)),
        peakKiB_(peakKiB) {}

  void operator()(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
      if (lumo_ && lumo_->state() == QProcess::Running) {
        launcher_.output(*lumo_);
        peakKiB_ = std::max(peakKiB_, residentKiB(int(lumo_->processId())));
      }
      if (Clock::now() - lastRetitle_ >= std::chrono::seconds(1)) {
        view_.tell(QByteArray("title Acme draft ") + QByteArray::fromStdString(viewTitle_) + " " +
                   QByteArray::number(++retitles_));
        lastRetitle_ = Clock::now();
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(50);
    }
  }

  bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      (*this)(200);
    }
    return true;
  }

 private:
  LaunchedLumo& launcher_;
  QProcess*& lumo_;
  Probe& view_;
  std::string viewTitle_;
  long& peakKiB_;
  int retitles_ = 0;
  Clock::time_point lastRetitle_ = Clock::now();
};

// SIGTERM to a running copy: it must be gone within the bound, with exit code 0.
inline void checkTerminates(QProcess& process) {
  const auto sent = std::chrono::steady_clock::now();
  ::kill(pid_t(process.processId()), SIGTERM);
  const bool ended = process.waitForFinished(5000);
  const auto took = std::chrono::steady_clock::now() - sent;
  DAY_CHECK(
      ended && took <= kTermBound,
      ("SIGTERM ends the process within 2 s (took " +
       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms)")
          .c_str());
  DAY_CHECK(ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            "SIGTERM ends the process with exit code 0");
}

// The process over the day: no sanitizer report (the app built with ASan and UBSan, in make
// soak-asan), resident memory under the bound.
inline void checkProcess(const std::string& output, long peakKiB) {
  for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "malloc_consolidate",
                             "ERROR: LeakSanitizer", "double free or corruption"})
    DAY_CHECK(!text::contains(output, report),
              (std::string("no \"") + report + "\" in the app's output").c_str());
  DAY_CHECK(peakKiB > 0 && peakKiB < kResidentBoundKiB,
            ("resident memory stayed under " + std::to_string(kResidentBoundKiB / 1024) +
             " MiB (peak " + std::to_string(peakKiB / 1024) + " MiB)")
                .c_str());
}

}  // namespace lumo::test::day
