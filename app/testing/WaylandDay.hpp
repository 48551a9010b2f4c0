#pragma once
// The day of use on a Wayland desktop: the real `lumo` with only the local model server, among
// native Qt and GTK windows and an X program on XWayland that Lumo cannot see. No tray and no
// X11 input reach the app there: windows are switched by the desktop itself, keys are typed
// through the desktop's own virtual keyboard, the day card comes up through `lumo --summon`,
// and forgetting goes through the engine the app uses, with the app ended by SIGTERM around
// it. Checked as the X11 day is (DayChecks.hpp).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/platform/desktop/test/JournalRuns.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/CanaryScan.hpp"
#include "app/testing/DayChecks.hpp"
#include "app/testing/DayModelServer.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/ShownNames.hpp"
#include "app/testing/SpaceState.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/privacy/ForgetEngine.hpp"

namespace lumo::test {

// What the day needs of the desktop it runs on.
struct WaylandDesktop {
  std::string name;
  // The open issues a fault of this desktop's card keys, or of the time in a window Lumo
  // cannot see, belongs to; none for the keys: on this desktop they must work.
  std::string keysIssue;
  // The open issue of a day card Lumo pushes taking the keyboard from the window in front;
  // none: on this desktop it must not.
  std::string pushedIssue;
  std::string unseenIssue;
  // Brings the window whose title matches `title` (a regular expression) to the front.
  std::function<bool(const QString& title)> focus;
  // The pid of the window that has the keyboard: 0 when no window has it (a layer or panel
  // of the shell does), none when the desktop does not say.
  std::function<std::optional<int>()> keyboardPid;
  // The operator's keyboard: text typed, and one key pressed by its name ("d", "Escape").
  std::function<bool(const std::string& text)> type;
  std::function<bool(const QString& key)> press;
  // What the desktop's own shell is called: the operator switches windows through it, and it
  // is no window they work in (no run may carry it).
  std::string shell;
  // An X program on XWayland saying `words`, titled `title`; null without XWayland.
  std::function<std::unique_ptr<QProcess>(const QString& title, const QString& words)> xWindow;
  // What the app's environment gets on top of this process's (which already names the
  // desktop), and what it loses.
  std::map<QString, QString> lumoEnvironment;
  std::vector<QString> lumoRemoved;
};

// A title is matched as a regular expression: a canary is plain letters.
inline QString titlePattern(const std::string& part) { return QString::fromStdString(part); }

inline void runWaylandDay(const WaylandDesktop& desktop, const std::filesystem::path& base,
                          double workingMinutes) {
  namespace fs = std::filesystem;
  using namespace day;
  using Clock = std::chrono::system_clock;
  KnownFaults known;
  const fs::path root = base / "day";
  const fs::path ws = root / "ws";
  const fs::path notes = root / "notes";
  LaunchedLumo launcher(root);
  for (const char* sub : {"data", "cache", "state", "tmp"}) fs::create_directories(root / sub);

  // The canaries, one for each carrier.
  const std::string typed = canary("ocelot");         // typed after the promise
  const std::string ledgerTitle = canary("kestrel");  // Qt line edit's window title
  const std::string plainTitle = canary("heron");     // Qt multi-line editor's title
  const std::string plainBody = canary("walrus");     // its text
  const std::string gtkTitle = canary("lynx");        // GTK entry's window
  const std::string gtkBody = canary("badger");       // its entry
  const std::string gtkSecond = canary("marten");     // the same program's second window
  const std::string viewTitle = canary("osprey");     // GTK text view, retitled each second
  const std::string viewBody = canary("tapir");       // its text
  const std::string xTitle = canary("puffin");        // the X program's title
  const std::string xText = canary("pangolin");       // only its pixels show it
  const std::string noteName = canary("jackal");      // the watched folder's note: its name
  const std::string noteBody = canary("caracal");     // and its text
  const std::vector<std::string> canaries = {typed,   ledgerTitle, plainTitle, plainBody, gtkTitle,
                                             gtkBody, gtkSecond,   viewTitle,  viewBody,  xTitle,
                                             xText,   noteName,    noteBody};

  prepareWorkspace(ws, launcher.root() / "config", {});
  const auto journalKey = test::journalKey();
  ASSERT_TRUE(journalKey) << "the session keyring gave no journal key";
  const auto egressKey = ledgerKey();
  ASSERT_TRUE(egressKey) << "the session keyring gave no egress ledger key";
  const EncryptedJournalCodec codec(*journalKey);
  DayModelServer model(DayPromise::mark, DayPromise::company, DayPromise::commitment,
                       DayPromise::draft);

  // The desktop: accessibility on before any program starts, then every window of the day.
  A11yEnabled accessibility;
  ASSERT_TRUE(accessibility.ok());
  std::vector<DayWindow> windows;
  std::vector<QString> patterns;  // each window's title pattern, in the same order
  auto add = [&](std::string name, int pid, std::string title, std::string app,
                 std::string body = "", bool hidden = false) {
    windows.push_back({std::move(name), 0, pid, title, std::move(app), hidden, std::move(body)});
    patterns.push_back(titlePattern(title));
  };
  Probe ledger({"--title", QString::fromStdString("Acme Ledger — " + ledgerTitle), "--edit", "",
                "--focus-edit"});
  ASSERT_TRUE(ledger.ok());
  add("Qt line edit", ledger.pid(), ledgerTitle, "app_window_probe");
  Probe notesApp({"--title", QString::fromStdString("Acme notes — " + plainTitle), "--plain",
                  QString::fromStdString("Agenda " + plainBody), "--focus-edit"});
  ASSERT_TRUE(notesApp.ok());
  add("Qt multi-line editor", notesApp.pid(), plainTitle, "app_window_probe", plainBody);
  Probe gtk({"--title", QString::fromStdString("Invoice " + gtkTitle), "--entry",
             QString::fromStdString("Total " + gtkBody), "--second-title",
             QString::fromStdString("Palette " + gtkSecond), "--focus-edit"},
            LUMO_GTK_PROBE);
  ASSERT_TRUE(gtk.ok());
  add("GTK entry", gtk.pid(), gtkTitle, "");
  add("the same program's second window", gtk.pid(), gtkSecond, "");
  Probe view({"--title", QString::fromStdString("Acme draft " + viewTitle + " 0"), "--view",
              QString::fromStdString("Dear team " + viewBody), "--focus-edit"},
             LUMO_GTK_PROBE);
  ASSERT_TRUE(view.ok());
  add("GTK text view, retitled each second", view.pid(), viewTitle, "", viewBody);
  const auto xProgram =
      desktop.xWindow(QString::fromStdString("Shell " + xTitle), QString::fromStdString(xText));
  if (xProgram) {
    add("an X program Lumo cannot see", int(xProgram->processId()), xTitle, "", xText, true);
  } else {
    std::printf("day-of-use: n/a  no XWayland on this desktop\n");
  }
  // Every window is mapped once the desktop can bring it to the front.
  for (const auto& pattern : patterns)
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.focus(pattern); }, 60000))
        << "the desktop never listed " << pattern.toStdString();

  // Keeps the app's output, its peak memory and the retitling window going while waiting.
  QProcess* lumo = nullptr;
  QByteArray output;
  long peakKiB = 0;
  DayPump pump(launcher, lumo, view, viewTitle, peakKiB);
  auto waitFor = [&](const std::function<bool()>& done, int milliseconds) {
    return pump.waitFor(done, milliseconds);
  };
  // Each switch must land: the window brought to the front has the keyboard at the end of
  // its turn (a card of Lumo's holding the compositor's keyboard would keep it).
  int switches = 0;
  std::vector<std::string> missed;
  // A summoned card that did not take the keyboard in time (a known fault of this desktop)
  // may take it late, from a window switched to after it: the same fault, reported with it.
  bool cardKeysLate = false;
  const auto dayStart = Clock::now();
  std::vector<std::string> takenByCard;
  std::vector<std::string> takenByPushed;  // before the summon
  auto front = [&](std::size_t i, int milliseconds) {
    desktop.focus(patterns[i]);
    const auto from = Clock::now();
    pump(milliseconds);
    windows[i].inFront.emplace_back(from, Clock::now());
    if (windows[i].hidden) return;
    ++switches;
    const auto holder = desktop.keyboardPid();
    if (holder && *holder != windows[i].pid) {
      const bool card = lumo && *holder == int(lumo->processId());
      if (card && (cardKeysLate || !desktop.pushedIssue.empty())) {
        (cardKeysLate ? takenByCard : takenByPushed).push_back(windows[i].name);
        --switches;
        return;
      }
      missed.push_back(
          windows[i].name + " (the keyboard with " +
          (card ? std::string("Lumo") : std::to_string(*holder)) + ", " +
          std::to_string(
              std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - dayStart).count()) +
          " s into the day)");
    }
  };
  const auto staged = [&] {
    const Workspace workspace(ws);
    return PendingStore(workspace, MemoryStoreFactory::make(workspace)).list("acme");
  };
  const auto stagedPromise = [&] {
    for (const auto& c : staged())
      if (text::contains(c.description, DayPromise::mark)) return true;
    return false;
  };

  // Before the launch: the promise typed into the ledger window.
  ASSERT_TRUE(desktop.focus(patterns[0]));
  pump(800);
  DAY_CHECK(
      desktop.type("I'll send the Acme contract to Dana by Friday " + typed) &&
          waitFor([&] { return text::contains(ledger.fieldText().value_or(""), typed); }, 30000),
      "the promise is typed into the ledger window before the launch");

  // The app, with the local model server as its only model and a watched folder.
  fs::create_directories(notes / "Acme");
  std::map<QString, QString> extra = {
      {"XDG_CACHE_HOME", QString::fromStdString((root / "cache").string())},
      {"XDG_STATE_HOME", QString::fromStdString((root / "state").string())},
      {"TMPDIR", QString::fromStdString((root / "tmp").string())},
      {"LUMO_OLLAMA", "1"},
      {"LUMO_OLLAMA_HOST", QString::fromStdString(model.baseURL())},
      {"LUMO_WATCH", QString::fromStdString(notes.string())},
      {"LUMO_WATCH_BYFOLDER", "1"},
      {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
  for (const auto& [name, value] : desktop.lumoEnvironment) extra[name] = value;
  std::vector<QString> removed = {"ANTHROPIC_API_KEY", "LUMO_OLLAMA_MODEL"};
  removed.insert(removed.end(), desktop.lumoRemoved.begin(), desktop.lumoRemoved.end());
  const QProcessEnvironment env = launcher.environment(false, extra, removed);
  lumo = &launcher.spawn(env);
  ASSERT_TRUE(launcher.waitForOutput(*lumo, "perception: event-driven loop active", 90000))
      << launcher.output(*lumo).toStdString();

  // The morning: the ledger window in front, then a note into the watched folder; the
  // promise is staged in its space through the local model.
  front(0, 3000);
  writeFileAtomically(notes / "Acme" / (noteName + ".md"),
                      "# Call notes\n" + noteBody +
                          "\nI'll send the Acme contract to Dana by "
                          "Friday, and the order form after that.\n");
  DAY_CHECK(waitFor(stagedPromise, 90000),
            "the promise is staged in its space (acme) through the local model");
  DAY_CHECK(model.promisesAnswered() > 0, "the local server was asked about the promise");

  // The working part: every window in turn, a few seconds each.
  const auto workEnd = Clock::now() + std::chrono::milliseconds(long(workingMinutes * 60000));
  do {
    for (std::size_t i = 0; i < windows.size(); ++i) front(i, 3000);
  } while (Clock::now() < workEnd);
  front(0, 3000);

  // The summon with the GTK window in front, then D, S, Z and Esc on the card.
  const std::size_t gtkIndex = 2;
  front(gtkIndex, 1500);
  const auto gtkBefore = gtk.fieldText();
  const auto acmeFiles = [&] { return spaceState(ws, "acme"); };
  const std::string spaceBefore = acmeFiles();
  const std::size_t askedBefore =
      launcher.output(*lumo).count("day card asked for (90 s, summoned)");
  QProcess& summon = launcher.spawn(env, {"--summon"});
  DAY_CHECK(LaunchedLumo::exitedCleanly(summon), "`lumo --summon` ends with exit code 0");
  const bool cardShown = waitFor(
      [&] {
        return std::size_t(launcher.output(*lumo).count("day card asked for (90 s, summoned)")) >
               askedBefore;
      },
      30000);
  DAY_CHECK(cardShown, "`lumo --summon` asks for the day card");
  // The card holds the keyboard: no window of the desktop has it, or Lumo's own does.
  const auto keysCheck = [&](bool ok, const std::string& what) {
    if (desktop.keysIssue.empty()) {
      DAY_CHECK(ok, what.c_str());
    } else {
      known.check(ok, desktop.keysIssue, what);
      cardKeysLate = cardKeysLate || !ok;
    }
  };
  const int lumoPid = int(lumo->processId());
  const bool cardHasKeyboard = waitFor(
      [&] {
        const auto holder = desktop.keyboardPid();
        return holder == 0 || holder == lumoPid;
      },
      15000);
  keysCheck(cardHasKeyboard, "the summoned card holds the keyboard");
  // A summon with no plan kept shows a reading card first, with no row for the keys: the
  // operator waits for the plan's rows, its first chosen, before pressing a key.
  std::string hint;
  const auto rowChosen = [&] {
    hint = chosenRowHint(shownNames(lumoPid));
    return !hint.empty();
  };
  const bool rowsShown = cardShown && waitFor(rowChosen, 30000);
  DAY_CHECK(rowsShown, "the summoned card's first row is chosen for its keys");
  pump(500);
  desktop.press("d");
  const bool dActed = waitFor([&] { return acmeFiles() != spaceBefore; }, 8000);
  desktop.press("s");
  pump(300);
  desktop.press("z");
  pump(600);
  desktop.press("Escape");
  const bool cardGone = waitFor([&] { return desktop.keyboardPid() == gtk.pid(); }, 10000);
  pump(500);
  const bool frontUntouched = gtk.fieldText() == gtkBefore;
  keysCheck(rowsShown && dActed, "D on the card acted on the card's row (its hint: " + hint + ")");
  keysCheck(cardShown && cardGone,
            "Esc put the card away and the window in front has the keyboard again");
  keysCheck(frontUntouched, "no key pressed on the card reached the application in front");

  // The journal as it stands before any forget, for the checks of its runs.
  front(0, 3000);
  DAY_CHECK(missed.empty(),
            ("every switch gave the window in front the keyboard (" +
             std::to_string(switches - int(missed.size())) + " of " + std::to_string(switches) +
             ")" + (missed.empty() ? "" : ": " + text::join(missed, ", ")))
                .c_str());
  known.check(takenByPushed.empty(), desktop.pushedIssue,
              "no card Lumo pushed took the keyboard from the window in front" +
                  (takenByPushed.empty() ? "" : ": " + text::join(takenByPushed, ", ")));
  if (cardKeysLate)
    known.check(takenByCard.empty(), desktop.keysIssue,
                "the summoned card took the keyboard from no window switched to after it" +
                    (takenByCard.empty() ? "" : ": " + text::join(takenByCard, ", ")));
  std::printf("day-of-use: note Lumo pushed %d day card(s) by itself\n",
              int(launcher.output(*lumo).count("s, pushed)")));
  const std::string today = localDayKey(Clock::now());
  DayJournal::clearDayCache();
  const std::vector<Observation> runs =
      DayJournal(Workspace(ws), std::make_shared<EncryptedJournalCodec>(*journalKey)).day(today);
  DAY_CHECK(!runs.empty(), "the day's journal holds runs");

  const std::vector<fs::path> roots = writtenFolders(root);
  const CanaryScan scan(canaries);
  // During the day, before any forget: nothing seen rests in plain text either.
  {
    auto hits = scan.scanFolders(roots);
    const auto out = scan.scanText("stdout", launcher.output(*lumo).toStdString());
    hits.insert(hits.end(), out.begin(), out.end());
    judge(hits, "during the day", ws, true);
  }

  // From now on a window holding nothing of the day is in front: what Lumo sees after the
  // forget is no canary.
  Probe scratch({"--title", "Scratch", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(scratch.ok());
  DAY_CHECK(QTest::qWaitFor([&] { return desktop.focus("^Scratch$"); }, 60000) &&
                waitFor([&] { return desktop.keyboardPid() == scratch.pid(); }, 30000),
            "a window with nothing of the day comes to the front");
  pump(1500);

  // The day ends with SIGTERM; today is forgotten through the engine the app uses (no tray
  // here, and the card's gear has no keys).
  checkTerminates(*lumo);
  output += launcher.output(*lumo);
  lumo = nullptr;
  const fs::path journalFile =
      DayJournal(Workspace(ws), std::make_shared<EncryptedJournalCodec>(*journalKey)).url(today);
  {
    const Workspace workspace(ws);
    const auto store = MemoryStoreFactory::make(workspace);
    NoDraftPurge drafts;
    EgressLedger egress(workspace, *egressKey);
    ForgetEngine::forget(ForgetToday{today}, workspace, *store, Clock::now(), drafts, egress);
  }
  DAY_CHECK(!fs::exists(journalFile), "forgetting today removes today's journal");
  {
    auto hits = scan.scanFolders(roots);
    const auto out = scan.scanText("stdout", output.toStdString());
    hits.insert(hits.end(), out.begin(), out.end());
    judge(hits, "after forgetting today", ws, true);
  }

  // The person deletes the note, then the space is forgotten.
  std::error_code ignored;
  fs::remove_all(notes / "Acme", ignored);
  {
    const Workspace workspace(ws);
    const auto store = MemoryStoreFactory::make(workspace);
    NoDraftPurge drafts;
    EgressLedger egress(workspace, *egressKey);
    ForgetEngine::forget(ForgetSpace{"acme"}, workspace, *store, Clock::now(), drafts, egress);
    DAY_CHECK(egress.readVerified().verified, "the egress ledger still verifies after forgetting");
  }

  // A second launch, then SIGTERM: gone within the bound.
  QProcess* second = &launcher.spawn(env);
  lumo = second;
  const bool relaunched = launcher.waitForOutput(*second, LaunchedLumo::launchedLine, 90000);
  DAY_CHECK(relaunched, "a second launch takes its place");
  if (relaunched) {
    pump(3000);
    checkTerminates(*second);
  }
  lumo = nullptr;
  output += launcher.output(*second);

  // After both forgets: no canary anywhere, nor in the sealed stores opened with their keys.
  {
    auto hits = scan.scanFolders(roots, [&](const fs::path& file, const std::string& bytes) {
      return openSealed(file, bytes, codec);
    });
    const auto out = scan.scanText("stdout", output.toStdString());
    hits.insert(hits.end(), out.begin(), out.end());
    const auto payloads = scan.scanText((ws / "agent" / "egress-sidecars").string() + " (opened)",
                                        egressPayloads(ws, *egressKey));
    hits.insert(hits.end(), payloads.begin(), payloads.end());
    judge(hits, "after forgetting today and the space", ws, false);
  }

  // The journal's runs: each window's runs carry its own title, application and text; the
  // X program has none, and no run takes its time.
  checkRuns(known, runs, windows, desktop.unseenIssue);
  if (!desktop.shell.empty()) {
    std::vector<std::string> shellRuns;
    for (const auto& run : runs)
      if (text::contains(run.app + " " + run.appName, desktop.shell))
        shellRuns.push_back(run.app + " " + run.at + "–" + run.until);
    DAY_CHECK(shellRuns.empty(), ("no run of the desktop's shell, " + desktop.shell +
                                  ", which switched the windows " + text::join(shellRuns, ", "))
                                     .c_str());
  }
  checkProcess(output.toStdString(), peakKiB);
  known.report();
}

}  // namespace lumo::test
