// A day of use on the real `lumo` executable, on the test desktop, offline: the local model
// server is its only model. An operator scripted through XTest and the window manager works
// in windows of every kind Lumo reads, types a promise, drops a note into a watched folder,
// copies to the clipboard, reads the day and drafts from the tray menu, summons the day card
// over another application and works it with its keys, forgets today and the space, quits,
// launches again and ends it with SIGTERM. Every window and carrier holds a canary of its own.
//
// Checked during the day, after each forget and at the end: no canary anywhere under the app's
// home, XDG folders, runtime folder, temp folder or in its output, in plain text or a simple
// encoding; after both forgets none either in the sealed stores opened with their keys; the
// journal's runs (each window's title and application, no private window, no time borrowed from a
// window Lumo cannot see); the promise staged in its space through the local model; the
// card's keys; the process (exit 0 on Quit, gone within 2 s of SIGTERM, resident memory
// under kResidentBoundKiB).
//
// `DayOfUse.ShortDay` runs in `make test` (a few minutes); `DayOfUse.LongDay` runs in
// `make soak` (LUMO_DAY_MINUTES of working, 60 by default). A check that a fault of another
// open issue makes fail today is reported and ends the test skipped, naming the issue;
// LUMO_DAY_STRICT=1 makes every such check fail instead.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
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
#include <set>
#include <string>
#include <vector>

#include "app/platform/desktop/test/JournalRuns.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/CanaryScan.hpp"
#include "app/testing/DayBrowser.hpp"
#include "app/testing/DayChecks.hpp"
#include "app/testing/DayModelServer.hpp"
#include "app/testing/DayOperator.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/SpaceState.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/StoredCommitment.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::DayOperator;
using namespace test::day;
using Clock = std::chrono::system_clock;

constexpr const char* kNoForgetSpaceRow =
    "the tray menu has no row to forget a space (forget owners): forgotten through the engine";

class DayOfUse : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
    for (const char* tool : {"xdotool", "xterm", "xclip"})
      if (QStandardPaths::findExecutable(tool).isEmpty())
        GTEST_SKIP() << tool << " is not installed (scripts/install-deps)";
  }

  // The whole day; `workingMinutes` of window switches and typing in its middle.
  void runDay(double workingMinutes);

  test::TempDir dir_;
};

// Everything of the day the checks need, kept together.
struct DayState {
  fs::path root, ws, notes;
  std::vector<std::string> canaries;  // every carrier's
  std::vector<DayWindow> windows;
  long peakKiB = 0;
  QByteArray output;  // the app's stdout and stderr, every launch
};

void DayOfUse::runDay(double workingMinutes) {
  KnownFaults known;
  DayState day;
  day.root = dir_.path() / "day";
  day.ws = day.root / "ws";
  day.notes = day.root / "notes";
  test::LaunchedLumo launcher(day.root);
  for (const char* sub : {"data", "cache", "state", "tmp"}) fs::create_directories(day.root / sub);

  // The canaries, one for each carrier.
  const std::string promiseMark = DayPromise::mark;
  const std::string typed = canary("ocelot");         // typed after the promise
  const std::string ledgerTitle = canary("kestrel");  // Qt line edit's window title
  const std::string plainTitle = canary("heron");     // Qt multi-line editor's title
  const std::string plainBody = canary("walrus");     // its text
  const std::string richTitle = canary("egret");      // Qt rich-text editor's title
  const std::string richBody = canary("beaver");      // its text
  const std::string gtkTitle = canary("lynx");        // GTK entry's window
  const std::string gtkBody = canary("badger");       // its entry
  const std::string gtkSecond = canary("marten");     // the same program's second window
  const std::string viewTitle = canary("osprey");     // GTK text view, retitled each second
  const std::string viewBody = canary("tapir");       // its text
  const std::string termTitle = canary("puffin");     // xterm's title
  const std::string termText = canary("PANGOLIN");    // only xterm's pixels show it
  const std::string webTitle = canary("gecko");       // Chromium, English, normal
  const std::string webBody = canary("ibis");
  const std::string privTitle = canary("quokka");  // Chromium, English, incognito
  const std::string privBody = canary("dingo");
  const std::string privDeTitle = canary("wombat");  // Chromium, German, incognito
  const std::string privDeBody = canary("numbat");
  const std::string sheetTitle = canary("bison");  // a LibreOffice document
  const std::string clip = canary("okapi");        // the clipboard
  const std::string noteName = canary("jackal");   // the watched folder's note: its name
  const std::string noteBody = canary("caracal");  // and its text
  day.canaries = {typed,      ledgerTitle, plainTitle, plainBody, richTitle, richBody,
                  gtkTitle,   gtkBody,     gtkSecond,  viewTitle, viewBody,  termTitle,
                  termText,   webTitle,    webBody,    privTitle, privBody,  privDeTitle,
                  privDeBody, sheetTitle,  clip,       noteName,  noteBody};

  // The workspace, its onboarding and defaults; xterm's text is read from its pixels.
  prepareWorkspace(day.ws, launcher.root() / "config", {"xterm", "debian-xterm"});
  // The day is offline: a hosted key in the session's keyring would take the features away
  // from the local model server.
  if (KeychainStore().read(KeychainStore::apiKeyAccount))
    GTEST_SKIP() << "the session keyring holds a hosted-model key: the day needs none";
  const auto journalKey = test::journalKey();
  ASSERT_TRUE(journalKey) << "the session keyring gave no journal key";
  const auto ledgerKey = test::day::ledgerKey();
  ASSERT_TRUE(ledgerKey) << "the session keyring gave no egress ledger key";
  const EncryptedJournalCodec codec(*journalKey);

  // The local model server, the only model of the day.
  const std::string draftBody = DayPromise::draft;
  test::DayModelServer model(promiseMark, DayPromise::company, DayPromise::commitment, draftBody);

  // The desktop: accessibility on before any program starts, then every window of the day.
  test::A11yEnabled accessibility;
  ASSERT_TRUE(accessibility.ok());
  auto add = [&](std::string name, unsigned long window, int pid, std::string title,
                 std::string app, bool hidden = false) {
    day.windows.push_back({std::move(name), window, pid, std::move(title), std::move(app), hidden});
  };
  test::Probe ledger({"--title", QString::fromStdString("Acme Ledger — " + ledgerTitle), "--class",
                      "LedgerApp", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(ledger.ok());
  add("Qt line edit", ledger.window(), ledger.pid(), ledgerTitle, "ledgerapp");
  test::Probe notesApp({"--title", QString::fromStdString("Acme notes — " + plainTitle), "--class",
                        "NotesApp", "--plain", QString::fromStdString("Agenda " + plainBody),
                        "--focus-edit"});
  ASSERT_TRUE(notesApp.ok());
  add("Qt multi-line editor", notesApp.window(), notesApp.pid(), plainTitle, "notesapp");
  day.windows.back().bodyCanary = plainBody;
  test::Probe minutesApp({"--title", QString::fromStdString("Acme minutes — " + richTitle),
                          "--class", "MinutesApp", "--rich",
                          QString::fromStdString("<p><b>Minutes</b> <i>" + richBody + "</i></p>"),
                          "--focus-edit"});
  ASSERT_TRUE(minutesApp.ok());
  add("Qt rich-text editor", minutesApp.window(), minutesApp.pid(), richTitle, "minutesapp");
  day.windows.back().bodyCanary = richBody;
  test::Probe gtk({"--title", QString::fromStdString("Invoice " + gtkTitle), "--entry",
                   QString::fromStdString("Total " + gtkBody), "--second-title",
                   QString::fromStdString("Palette " + gtkSecond), "--focus-edit"},
                  LUMO_GTK_PROBE);
  ASSERT_TRUE(gtk.ok());
  add("GTK entry", gtk.window(), gtk.pid(), gtkTitle, "");
  test::Probe view({"--title", QString::fromStdString("Acme draft " + viewTitle + " 0"), "--view",
                    QString::fromStdString("Dear team " + viewBody), "--focus-edit"},
                   LUMO_GTK_PROBE);
  ASSERT_TRUE(view.ok());
  add("GTK text view, retitled each second", view.window(), view.pid(), viewTitle, "");
  day.windows.back().bodyCanary = viewBody;
  // Two windows of one program: the GTK probe's second window, found by its title.
  {
    const QString id = DayOperator::xdotoolOutput(
                           {"search", "--onlyvisible", "--name", QString::fromStdString(gtkSecond)})
                           .split('\n')
                           .first()
                           .trimmed();
    if (!id.isEmpty())
      add("the same program's second window", id.toULong(), gtk.pid(), gtkSecond, "");
  }
  QProcess terminal;
  terminal.setProgram("xterm");
  terminal.setArguments({"-T", QString::fromStdString("Shell " + termTitle), "-fa",
                         "DejaVu Sans Mono", "-fs", "18", "-geometry", "60x8+200+200", "-e", "sh",
                         "-c", QString::fromStdString("echo " + termText + "; exec sleep 100000")});
  terminal.setStandardOutputFile(QProcess::nullDevice());
  terminal.start();
  {
    QString id;
    (void)QTest::qWaitFor(
        [&] {
          id = DayOperator::xdotoolOutput(
                   {"search", "--onlyvisible", "--name", QString::fromStdString(termTitle)})
                   .split('\n')
                   .first()
                   .trimmed();
          return !id.isEmpty();
        },
        30000);
    if (!id.isEmpty()) add("xterm", id.toULong(), int(terminal.processId()), termTitle, "");
  }
  std::vector<std::unique_ptr<test::DayBrowser>> browsers;
  if (test::DayBrowser::installed()) {
    struct Page {
      bool incognito;
      const char* language;
      std::string title, body, name;
    };
    for (const Page& page :
         {Page{false, "en-US", webTitle, webBody, "Chromium, English"},
          Page{true, "en-US", privTitle, privBody, "Chromium incognito, English"},
          Page{true, "de", privDeTitle, privDeBody, "Chromium incognito, German"}}) {
      browsers.push_back(std::make_unique<test::DayBrowser>(page.incognito, page.language,
                                                            "Report " + page.title, page.body));
      if (browsers.back()->ok())
        add(page.name, browsers.back()->window(), browsers.back()->pid(), page.title, "chromium",
            page.incognito);
      else
        std::printf("day-of-use: n/a  %s did not open\n", page.name.c_str());
    }
  }
  // A LibreOffice document, when the office is installed.
  QProcess office;
  test::TempDir officeProfile;
  if (!QStandardPaths::findExecutable("soffice").isEmpty()) {
    // A flat OpenDocument spreadsheet: it opens without the import dialog a CSV file raises.
    const fs::path sheet = officeProfile.path() / ("Budget " + sheetTitle + ".fods");
    writeFileAtomically(
        sheet,
        R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" )"
        R"(office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Budget">
<table:table-row><table:table-cell office:value-type="string"><text:p>Consulting</text:p>)"
        R"(</table:table-cell><table:table-cell office:value-type="float" office:value="1200">)"
        R"(<text:p>1200</text:p></table:table-cell></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)");
    office.setProgram("soffice");
    office.setArguments({"--calc", "--norestore", "--nologo", "--nodefault",
                         QString::fromStdString("-env:UserInstallation=file://" +
                                                (officeProfile.path() / "profile").string()),
                         QString::fromStdString(sheet.string())});
    office.setStandardOutputFile(QProcess::nullDevice());
    office.setStandardErrorFile(QProcess::nullDevice());
    office.start();
    QString id;
    (void)QTest::qWaitFor(
        [&] {
          id = DayOperator::xdotoolOutput(
                   {"search", "--onlyvisible", "--name", QString::fromStdString(sheetTitle)})
                   .split('\n')
                   .first()
                   .trimmed();
          return !id.isEmpty();
        },
        90000);
    if (!id.isEmpty())
      add("LibreOffice document", id.toULong(), int(office.processId()), sheetTitle, "");
    else
      std::printf("day-of-use: n/a  the LibreOffice document did not open\n");
  }
  // The clipboard, held by another program all day.
  const fs::path clipFile = officeProfile.path() / "clip.txt";
  writeFileAtomically(clipFile, "copied " + clip);
  QProcess clipboard;
  clipboard.start("xclip", {"-quiet", "-selection", "clipboard", "-i",
                            QString::fromStdString(clipFile.string())});

  // The app, with the local model server as its only model and a watched folder.
  fs::create_directories(day.notes / "Acme");
  const std::map<QString, QString> extra = {
      {"XDG_CACHE_HOME", QString::fromStdString((day.root / "cache").string())},
      {"XDG_STATE_HOME", QString::fromStdString((day.root / "state").string())},
      {"TMPDIR", QString::fromStdString((day.root / "tmp").string())},
      {"LUMO_OLLAMA", "1"},
      {"LUMO_OLLAMA_HOST", QString::fromStdString(model.baseURL())},
      {"LUMO_WATCH", QString::fromStdString(day.notes.string())},
      {"LUMO_WATCH_BYFOLDER", "1"},
      {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
  const QProcessEnvironment env = launcher.environment(
      false, extra, {"ANTHROPIC_API_KEY", "LUMO_OLLAMA_MODEL", "WAYLAND_DISPLAY"});
  QProcess* lumo = &launcher.spawn(env);
  ASSERT_TRUE(launcher.waitForOutput(*lumo, test::LaunchedLumo::launchedLine, 60000))
      << launcher.output(*lumo).toStdString();
  const int lumoPid = int(lumo->processId());

  // Keeps the app's output, its peak memory and the retitling window going while waiting.
  DayPump pump(launcher, lumo, view, viewTitle, day.peakKiB);
  auto waitFor = [&](const std::function<bool()>& done, int milliseconds) {
    return pump.waitFor(done, milliseconds);
  };
  auto front = [&](DayWindow& w, int milliseconds) {
    DayOperator::activate(w.window);
    const auto from = Clock::now();
    pump(milliseconds);
    w.inFront.emplace_back(from, Clock::now());
  };
  auto staged = [&] {
    const Workspace workspace(day.ws);
    return PendingStore(workspace, MemoryStoreFactory::make(workspace)).list("acme");
  };
  auto stagedPromise = [&] {
    for (const auto& c : staged())
      if (text::contains(c.description, "Acme contract")) return true;
    return false;
  };
  ASSERT_TRUE(waitFor([&] { return DayOperator::trayMark(lumoPid, 200).has_value(); }, 30000))
      << "the tray mark never docked";

  // With the local model server as its only model, the menu's first line does not say
  // "brain offline".
  {
    const auto rows = DayOperator::trayMenuRows(lumoPid);
    std::string first;
    for (const auto& row : rows)
      if (first.empty() && text::startsWith(row, "Lumo · ")) first = row;
    DAY_CHECK(!first.empty() && !text::contains(first, "brain offline"),
              ("the status line with only the local model server is not \"brain offline\" (" +
               first + ")")
                  .c_str());
  }

  // The morning: the promise typed into the ledger window, a note into the watched folder.
  DayWindow& ledgerWindow = day.windows[0];
  DayOperator::activate(ledgerWindow.window);
  pump(1500);
  ASSERT_TRUE(DayOperator::type("I'll send the Acme contract to Dana by Friday " + typed));
  writeFileAtomically(day.notes / "Acme" / (noteName + ".md"),
                      "# Call notes\n" + noteBody +
                          "\nI'll send the Acme contract to Dana by "
                          "Friday, and the order form after that.\n");
  front(ledgerWindow, 3000);

  // The working part: every window in turn, a few seconds each, the promise typed again
  // now and then in the long day.
  const auto workEnd = Clock::now() + std::chrono::milliseconds(long(workingMinutes * 60000));
  int round = 0;
  do {
    for (auto& w : day.windows) front(w, 3000);
    if (++round % 10 == 0) {
      DayOperator::activate(ledgerWindow.window);
      DayOperator::type(" and the Acme contract draft for Dana " + typed);
      writeFileAtomically(day.notes / "Acme" / (noteName + "-" + std::to_string(round) + ".md"),
                          "Follow-up " + noteBody + ": the Acme contract to Dana.\n");
    }
  } while (Clock::now() < workEnd);
  front(ledgerWindow, 3000);

  // "Read my day now", from the tray menu with the pointer: a chat request reaches the local
  // server and the promise is staged in the ledger window's space.
  const std::size_t before = model.requests().size();
  std::string failure;
  const bool picked = (failure.clear(), DayOperator::pickFromTrayMenu(
                                            lumoPid, {"Settings", "Read my day now"}, &failure));
  DAY_CHECK(picked, ("\"Read my day now\" picked from the tray menu " + failure).c_str());
  DAY_CHECK(waitFor([&] { return model.requests().size() > before; }, 60000),
            "\"Read my day now\" sent a chat request to the local model server");
  DAY_CHECK(waitFor(stagedPromise, 60000),
            "the typed promise is staged in its space (acme) through the local model");
  DAY_CHECK(model.promisesAnswered() > 0, "the local server was asked about the promise");

  // Drafting, from the tray menu, into the ledger window's field.
  DayOperator::activate(ledgerWindow.window);
  pump(500);
  const bool draftPicked = (failure.clear(), DayOperator::pickFromTrayMenu(
                                                 lumoPid, {"Draft into this field"}, &failure));
  DAY_CHECK(draftPicked,
            ("\"Draft into this field\" picked from the tray menu " + failure).c_str());
  DAY_CHECK(waitFor([&] { return model.draftsAnswered() > 0; }, 60000),
            "drafting asked the local model server");
  const bool drafted =
      waitFor([&] { return text::contains(ledger.fieldText().value_or(""), draftBody); }, 30000);
  DAY_CHECK(drafted, "the local model's draft was typed into the field in front");

  // The summon key with another application in front, then D, S, Z and Esc on the card.
  DayWindow& gtkWindow = *std::find_if(day.windows.begin(), day.windows.end(),
                                       [](const DayWindow& w) { return w.name == "GTK entry"; });
  DayOperator::activate(gtkWindow.window);
  pump(800);
  const auto gtkBefore = gtk.fieldText();
  const auto focusedWindow = [] {
    return DayOperator::xdotoolOutput({"getwindowfocus"}).trimmed().toULong();
  };
  const auto pidOf = [](unsigned long window) {
    return DayOperator::xdotoolOutput({"getwindowpid", QString::number(window)}).trimmed().toInt();
  };
  DayOperator::key("ctrl+alt+k");
  // Shown: one of the app's windows, large enough to be a card, is visible.
  const auto cardWindow = [&]() -> unsigned long {
    for (unsigned long w : DayOperator::windowsOf(lumoPid)) {
      const auto rect = DayOperator::geometry(w);
      if (rect && rect->width() > 200 && rect->height() > 60) return w;
    }
    return 0;
  };
  const bool cardShown = waitFor([&] { return cardWindow() != 0; }, 15000);
  DAY_CHECK(cardShown, "the summon key shows the day card over another application");
  // The plan's card chooses its first row as it opens, and its hint says what D does there.
  // A summon with no plan kept shows a reading card first, which has no row for the keys
  // (the plan comes from a worker, late on a loaded machine): the operator reads the card
  // and waits for its rows before pressing a key, as a person does.
  std::string hint;
  const auto rowChosen = [&] {
    hint = chosenRowHint(DayOperator::accessibleNames(lumoPid, {ATSPI_ROLE_LABEL}));
    return !hint.empty();
  };
  const bool readingFirst = cardShown && !rowChosen();
  pump(800);
  const unsigned long keyboardWindow = focusedWindow();
  const bool cardHasKeyboard = pidOf(keyboardWindow) == lumoPid;
  DAY_CHECK(cardHasKeyboard, "the summoned card holds the keyboard");
  // What the card's keys change.
  const auto acmeFiles = [&] { return test::spaceState(day.ws, "acme"); };
  const bool rowsShown = cardShown && waitFor(rowChosen, 30000);
  std::printf("day-of-use: note the summoned card showed %s first\n",
              readingFirst ? "no row (the day still being read)" : "its rows");
  DAY_CHECK(rowsShown, "the summoned card's first row is chosen for its keys");
  const std::string spaceBefore = acmeFiles();
  DayOperator::key("d");
  const bool dActed = waitFor([&] { return acmeFiles() != spaceBefore; }, 8000);
  DayOperator::key("s");
  pump(300);
  DayOperator::key("z");
  pump(600);
  DayOperator::key("Escape");
  // Put away: the keyboard is back with the application in front.
  const bool cardGone = waitFor([&] { return pidOf(focusedWindow()) != lumoPid; }, 10000);
  pump(500);
  const bool frontUntouched = gtk.fieldText() == gtkBefore;
  DAY_CHECK(rowsShown && dActed,
            ("D on the card acted on the card's row (its hint: " + hint + ")").c_str());
  DAY_CHECK(cardShown && cardGone, "Esc put the card away");
  DAY_CHECK(frontUntouched, "no key pressed on the card reached the application in front");

  // The journal as it stands before any forget, for the checks of its runs.
  front(ledgerWindow, 3000);
  const std::string today = localDayKey(Clock::now());
  DayJournal::clearDayCache();
  const std::vector<Observation> runs =
      DayJournal(Workspace(day.ws), std::make_shared<EncryptedJournalCodec>(*journalKey))
          .day(today);
  DAY_CHECK(!runs.empty(), "the day's journal holds runs");

  // HOME, every XDG folder, the runtime folder, TMPDIR and the workspace: everything the app
  // may write (the watched folder is the person's own and holds its note on purpose).
  const std::vector<fs::path> roots = writtenFolders(day.root);
  const test::CanaryScan scan(day.canaries);
  auto judge = [&](const std::vector<test::CanaryScan::Hit>& hits, const std::string& when,
                   bool spaceKept) { test::day::judge(hits, when, day.ws, spaceKept); };
  // During the day, before any forget: nothing seen rests in plain text either.
  {
    auto hits = scan.scanFolders(roots);
    const auto out = scan.scanText("stdout", launcher.output(*lumo).toStdString());
    hits.insert(hits.end(), out.begin(), out.end());
    judge(hits, "during the day", true);
  }

  // Forget today, from the tray menu with the pointer, with a window holding nothing of the
  // day in front from now on: what Lumo sees after the forget is no canary.
  test::Probe scratch(
      {"--title", "Scratch", "--class", "ScratchApp", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(scratch.ok());
  DayOperator::activate(scratch.window());
  pump(1500);
  const fs::path journalFile =
      DayJournal(Workspace(day.ws), std::make_shared<EncryptedJournalCodec>(*journalKey))
          .url(today);
  const bool forgetPicked =
      (failure.clear(),
       DayOperator::pickFromTrayMenu(lumoPid, {"Settings", "Forget today's journal"}, &failure));
  DAY_CHECK(forgetPicked,
            ("\"Forget today's journal\" picked from the tray menu " + failure).c_str());
  // Lumo asks first; its default keeps today, so the operator clicks the forget button.
  const auto confirm =
      DayOperator::accessibleRect(lumoPid, "Forget today", {ATSPI_ROLE_PUSH_BUTTON});
  DAY_CHECK(confirm && DayOperator::click(confirm->center()),
            "\"Forget today\" clicked in Lumo's question");
  DAY_CHECK(waitFor([&] { return !fs::exists(journalFile); }, 15000),
            "forgetting today removes today's journal");
  pump(1500);

  // After the first forget: no canary in plain text or a simple encoding anywhere the app
  // writes, nor in its output so far. (Sealed stores still hold the space's staged items.)
  launcher.output(*lumo);
  {
    auto hits = scan.scanFolders(roots);
    const auto out = scan.scanText("stdout", launcher.output(*lumo).toStdString());
    hits.insert(hits.end(), out.begin(), out.end());
    judge(hits, "after forgetting today", true);
  }

  // Quit from the tray menu: the process exits 0.
  const bool quitPicked =
      (failure.clear(), DayOperator::pickFromTrayMenu(lumoPid, {"Quit Lumo"}, &failure));
  DAY_CHECK(quitPicked, ("\"Quit Lumo\" picked from the tray menu " + failure).c_str());
  const bool quitClean = test::LaunchedLumo::exitedCleanly(*lumo);
  DAY_CHECK(quitClean, "Quit ends the process with exit code 0");
  day.output += launcher.output(*lumo);
  lumo = nullptr;

  // The person deletes the note before forgetting its space: a note still in a watched
  // folder is read again at the next launch, and its space learnt anew from it.
  std::error_code removed;
  fs::remove_all(day.notes / "Acme", removed);
  // Forget the space (no tray row names one: the engine the inspector uses does it).
  std::printf("day-of-use: note %s\n", kNoForgetSpaceRow);
  {
    const Workspace workspace(day.ws);
    const auto store = MemoryStoreFactory::make(workspace);
    NoDraftPurge drafts;
    EgressLedger egress(workspace, *ledgerKey);
    ForgetEngine::forget(ForgetSpace{"acme"}, workspace, *store, Clock::now(), drafts, egress);
    DAY_CHECK(egress.readVerified().verified, "the egress ledger still verifies after forgetting");
  }

  // A second launch, then SIGTERM: gone within the bound.
  QProcess* second = &launcher.spawn(env);
  const bool relaunched = launcher.waitForOutput(*second, test::LaunchedLumo::launchedLine, 60000);
  DAY_CHECK(relaunched, "a second launch takes its place");
  if (relaunched) {
    pump(3000);
    day.peakKiB = std::max(day.peakKiB, residentKiB(int(second->processId())));
    checkTerminates(*second);
  }
  day.output += launcher.output(*second);

  // After both forgets: no canary anywhere, nor in the sealed stores opened with their keys.
  {
    auto hits = scan.scanFolders(roots, [&](const fs::path& file, const std::string& bytes) {
      return openSealed(file, bytes, codec);
    });
    const auto out = scan.scanText("stdout", day.output.toStdString());
    hits.insert(hits.end(), out.begin(), out.end());
    const auto payloads =
        scan.scanText((day.ws / "agent" / "egress-sidecars").string() + " (opened)",
                      egressPayloads(day.ws, *ledgerKey));
    hits.insert(hits.end(), payloads.begin(), payloads.end());
    judge(hits, "after forgetting today and the space", false);
  }

  // The journal's runs: each window's runs carry its own title and application; no private
  // window has a run; no run borrows the time of a window Lumo cannot see.
  checkRuns(known, runs, day.windows, "");

  std::printf(
      "day-of-use: note the operator closed %d card(s) of the app lying over its tray mark\n",
      DayOperator::cardsClosed());

  checkProcess(day.output.toStdString(), day.peakKiB);
  // A failed day says what the app said meanwhile (its output holds no canary: checked above).
  if (HasFailure()) {
    const QList<QByteArray> lines = day.output.split('\n');
    std::printf("day-of-use: the app's last %lld lines of output:\n",
                std::min<long long>(lines.size(), 200));
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - 200); i < lines.size(); ++i)
      std::printf("  %s\n", lines[i].constData());
  }
  clipboard.kill();
  clipboard.waitForFinished(5000);
  terminal.kill();
  terminal.waitForFinished(5000);
  office.kill();
  office.waitForFinished(5000);
  known.report();
}

TEST_F(DayOfUse, ShortDay) { runDay(0.75); }

TEST_F(DayOfUse, LongDay) {
  const char* minutes = std::getenv("LUMO_DAY_MINUTES");
  if (!minutes && !std::getenv("LUMO_SOAK_ROUNDS"))
    GTEST_SKIP() << "the long day runs in make soak (or with LUMO_DAY_MINUTES)";
  runDay(minutes ? std::atof(minutes) : 60.0);
}

}  // namespace
}  // namespace lumo
