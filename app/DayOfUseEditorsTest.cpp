// The local-model day in real editors, on the X11 test desktop: a GTK source-view editor
// (mousepad), a Qt editor (FeatherPad), LibreOffice Writer and a Chromium textarea. The real
// `lumo` executable runs offline with the loopback model server as its only model. For each
// program the operator types a promise of its own into the document; then:
//   - the typed text reaches the journal, in a run of that window;
//   - "Read my day now" stages that program's promise through the local model (the server
//     answers a promise only when its words reached the request);
//   - "Draft into this field", picked from the tray menu with the program in front, types
//     the local model's draft into the document.
// A program not installed on the machine makes its row skip, by name. Beside them, the
// README's watched folder: a note dropped into the sub-folder named after a space is staged
// in that space.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/platform/atspi/AtSpiReader.hpp"
#include "app/platform/atspi/AtSpiWorker.hpp"
#include "app/platform/desktop/test/JournalRuns.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/Chromium.hpp"
#include "app/testing/DayChecks.hpp"
#include "app/testing/DayModelServer.hpp"
#include "app/testing/DayOperator.hpp"
#include "app/testing/LaunchedLumo.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/VisibleWindow.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/PendingStore.hpp"
#include "kit/memory/Workspace.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::DayOperator;
using namespace test::day;
using namespace std::chrono_literals;

// One program of the table: how it opens a document titled `title` (its file written under
// `dir`) holding `text`, with the keyboard in the document.
struct Editor {
  std::string name;
  QString program;
  std::function<QStringList(const fs::path& dir, const std::string& title, const std::string& text)>
      arguments;
  std::map<QString, QString> environment;
};

fs::path plainFile(const fs::path& dir, const std::string& title, const std::string& text) {
  const fs::path file = dir / (title + ".txt");
  writeFileAtomically(file, text + "\n");
  return file;
}

// A flat OpenDocument text: it opens without an import question. A profile of its own with
// the first-run tips off, so no dialog takes the keyboard from the document.
QStringList writerArguments(const fs::path& dir, const std::string& title,
                            const std::string& text) {
  const fs::path file = dir / (title + ".fodt");
  writeFileAtomically(
      file,
      R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
      R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" )"
      R"(office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>)" +
          text + R"(</text:p></office:text></office:body></office:document>
)");
  const fs::path profile = dir / "office-profile";
  fs::create_directories(profile / "user");
  writeFileAtomically(profile / "user" / "registrymodifications.xcu",
                      R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" )"
                      R"(xmlns:xs="http://www.w3.org/2001/XMLSchema" )"
                      R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" )"
                      R"(oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" )"
                      R"(oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)");
  return {"--writer",
          "--norestore",
          "--nologo",
          "--nodefault",
          QString::fromStdString("-env:UserInstallation=file://" + profile.string()),
          QString::fromStdString(file.string())};
}

// A local page whose textarea holds the keyboard. Chromium shows a page's text to the
// accessibility bus only when asked to on its command line.
QStringList chromiumArguments(const fs::path& dir, const std::string& title,
                              const std::string& text) {
  const fs::path page = dir / "page.html";
  writeFileAtomically(page, "<html><head><title>" + title +
                                "</title></head><body><textarea autofocus rows=\"8\" "
                                "cols=\"60\">" +
                                text + "</textarea></body></html>");
  return test::chromiumQuietFlags() +
         QStringList{
             "--force-renderer-accessibility", "--lang=en-US",
             QString::fromStdString("--user-data-dir=" + (dir / "browser-profile").string()),
             "--window-size=900,600", QString::fromStdString("file://" + page.string())};
}

const std::vector<Editor>& editors() {
  static const std::vector<Editor> table = {
      {"mousepad (GTK source view)",
       "mousepad",
       [](const fs::path& dir, const std::string& title, const std::string& text) {
         return QStringList{QString::fromStdString(plainFile(dir, title, text).string())};
       },
       {}},
      {"FeatherPad (Qt)",
       "featherpad",
       [](const fs::path& dir, const std::string& title, const std::string& text) {
         return QStringList{QString::fromStdString(plainFile(dir, title, text).string())};
       },
       {}},
      {"LibreOffice Writer", "soffice", writerArguments, {{"SAL_USE_VCLPLUGIN", "gtk3"}}},
      {"Chromium textarea", "chromium", chromiumArguments, {}},
  };
  return table;
}

// What one row did, for the table at the end.
struct Row {
  const Editor* editor = nullptr;
  fs::path dir;
  std::string title, mark, commitment;
  std::unique_ptr<QProcess> process;
  unsigned long window = 0;
  int pid = 0;  // the window's own process (LibreOffice's is not the one started)
  bool run = false, staged = false, drafted = false;
};

// The text of the application's window in front, as the bus shows it to anyone.
std::string windowText(int pid) {
  return AtSpiWorker::shared().call([pid] {
    AtSpiReader reader(pid, AtSpiBudget::lasting(10000ms));
    std::string all = reader.focusedWindowText(pid, 20000, 3000).value_or("");
    all += "\n" + reader.focusedFieldText().value_or("");
    return all;
  });
}

class DayOfUseEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
      GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
  }
  test::TempDir dir_;
};

TEST_F(DayOfUseEditors, TypedTextPromiseAndDraftInRealEditors) {
  const fs::path root = dir_.path() / "day";
  const fs::path ws = root / "ws";
  test::LaunchedLumo launcher(root);
  for (const char* sub : {"data", "cache", "state", "tmp"}) fs::create_directories(root / sub);
  prepareWorkspace(ws, launcher.root() / "config", {});
  if (KeychainStore().read(KeychainStore::apiKeyAccount))
    GTEST_SKIP() << "the session keyring holds a hosted-model key: the day needs none";
  const auto journalKey = test::journalKey();
  ASSERT_TRUE(journalKey) << "the session keyring gave no journal key";

  const std::string draftBody = DayPromise::draft;
  test::DayModelServer model(DayPromise::mark, DayPromise::company, DayPromise::commitment,
                             draftBody);

  // The watched folder, as the README has a person set it up: a sub-folder named after the
  // space, and no LUMO_WATCH_BYFOLDER.
  const fs::path notes = root / "notes";
  fs::create_directories(notes / "Acme");
  const std::string noteMark = canary("note");
  model.addPromise(noteMark, "Send Dana the " + noteMark);

  std::vector<Row> rows;
  for (const Editor& editor : editors()) {
    if (QStandardPaths::findExecutable(editor.program).isEmpty()) {
      std::printf("editors: skip %s: %s is not installed\n", editor.name.c_str(),
                  editor.program.toStdString().c_str());
      continue;
    }
    Row row;
    row.editor = &editor;
    row.dir = dir_.path() / ("editor-" + std::to_string(rows.size()));
    fs::create_directories(row.dir);
    // The window's title puts it in the Acme space (a window of no space keeps no text).
    row.title = "Acme notes " + canary("t");
    row.mark = canary("pact");
    row.commitment = "Send Dana the " + row.mark;
    model.addPromise(row.mark, row.commitment);
    rows.push_back(std::move(row));
  }
  if (rows.empty()) GTEST_SKIP() << "none of the table's editors is installed";

  test::A11yEnabled accessibility;
  ASSERT_TRUE(accessibility.ok());
  const std::map<QString, QString> extra = {
      {"XDG_CACHE_HOME", QString::fromStdString((root / "cache").string())},
      {"XDG_STATE_HOME", QString::fromStdString((root / "state").string())},
      {"TMPDIR", QString::fromStdString((root / "tmp").string())},
      {"LUMO_OLLAMA", "1"},
      {"LUMO_OLLAMA_HOST", QString::fromStdString(model.baseURL())},
      {"LUMO_WATCH", QString::fromStdString(notes.string())},
      {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
  QProcess* lumo = &launcher.spawn(launcher.environment(
      false, extra, {"ANTHROPIC_API_KEY", "LUMO_OLLAMA_MODEL", "WAYLAND_DISPLAY"}));
  ASSERT_TRUE(launcher.waitForOutput(*lumo, test::LaunchedLumo::launchedLine, 60000))
      << launcher.output(*lumo).toStdString();
  const int lumoPid = int(lumo->processId());
  auto pump = [&](int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
      if (lumo->state() == QProcess::Running) launcher.output(*lumo);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(50);
    }
  };
  auto waitFor = [&](const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      pump(250);
    }
    return true;
  };
  ASSERT_TRUE(waitFor([&] { return DayOperator::trayMark(lumoPid, 200).has_value(); }, 30000))
      << "the tray mark never docked";

  // A note dropped into the space's sub-folder is read and its promise staged in the space.
  writeFileAtomically(notes / "Acme" / "call.md",
                      "# Call\nI'll send Dana the " + noteMark + " by Friday.\n");
  auto stagedHolds = [&](const std::string& mark) {
    const Workspace workspace(ws);
    for (const auto& c : PendingStore(workspace, MemoryStoreFactory::make(workspace)).list("acme"))
      if (text::contains(c.description, mark)) return true;
    return false;
  };
  EXPECT_TRUE(waitFor([&] { return stagedHolds(noteMark); }, 60000))
      << "the note in the watched sub-folder named after the space was not staged there";

  // Each program opens its document and the promise is typed into it.
  for (Row& row : rows) {
    const Editor& editor = *row.editor;
    row.process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(row.dir.string()));
    for (const auto& [name, value] : editor.environment) env.insert(name, value);
    row.process->setProcessEnvironment(env);
    row.process->setProgram(editor.program);
    row.process->setArguments(editor.arguments(row.dir, row.title, "Agenda"));
    row.process->setStandardOutputFile(QProcess::nullDevice());
    row.process->setStandardErrorFile(QProcess::nullDevice());
    row.process->start();
    row.process->waitForStarted(30000);
    row.window = test::visibleWindowNamed(*row.process, QString::fromStdString(row.title));
    EXPECT_NE(row.window, 0u) << editor.name << " opened no window titled " << row.title;
    if (!row.window) continue;
    row.pid =
        DayOperator::xdotoolOutput({"getwindowpid", QString::number(row.window)}).trimmed().toInt();
    DayOperator::activate(row.window);
    // The document's tree reaches the bus a moment after its window shows.
    waitFor([&] { return text::contains(windowText(row.pid), "Agenda"); }, 30000);
    DayOperator::activate(row.window);
    pump(500);
    DayOperator::type("I'll send Dana the " + row.mark + " by Friday. ");
    pump(4000);
  }
  // Another window in front ends the last run.
  test::Probe scratch(
      {"--title", "Scratch", "--class", "ScratchApp", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(scratch.ok());
  DayOperator::activate(scratch.window());
  pump(3000);

  // The typed text reaches a run of its window.
  const std::string today = localDayKey(std::chrono::system_clock::now());
  auto runs = [&] {
    DayJournal::clearDayCache();
    return DayJournal(Workspace(ws), std::make_shared<EncryptedJournalCodec>(*journalKey))
        .day(today);
  };
  for (Row& row : rows) {
    if (!row.window) continue;
    row.run = waitFor(
        [&] {
          for (const auto& run : runs())
            if (text::contains(run.title.value_or(""), row.title) &&
                text::contains(run.text.value_or(""), row.mark))
              return true;
          return false;
        },
        20000);
    EXPECT_TRUE(row.run) << row.editor->name << ": the typed text reached no run of its window";
  }

  // "Read my day now": each program's promise is staged through the local model.
  const std::size_t before = model.requests().size();
  std::string failure;
  ASSERT_TRUE(DayOperator::pickFromTrayMenu(lumoPid, {"Settings", "Read my day now"}, &failure))
      << "\"Read my day now\" " << failure;
  EXPECT_TRUE(waitFor([&] { return model.requests().size() > before; }, 60000))
      << "\"Read my day now\" sent no chat request to the local model server";
  for (Row& row : rows) {
    if (!row.window) continue;
    row.staged = waitFor([&] { return stagedHolds(row.mark); }, 30000);
    EXPECT_TRUE(row.staged) << row.editor->name << ": the typed promise was not staged";
  }

  // "Draft into this field" with each program in front types the draft into its document.
  for (Row& row : rows) {
    if (!row.window) continue;
    DayOperator::activate(row.window);
    pump(1000);
    const bool picked = (failure.clear(), DayOperator::pickFromTrayMenu(
                                              lumoPid, {"Draft into this field"}, &failure));
    EXPECT_TRUE(picked) << row.editor->name << ": \"Draft into this field\" " << failure;
    row.drafted =
        picked && waitFor([&] { return text::contains(windowText(row.pid), draftBody); }, 45000);
    EXPECT_TRUE(row.drafted) << row.editor->name << ": the draft was not typed into the document\n"
                             << windowText(row.pid);
  }
  EXPECT_GT(model.draftsAnswered(), 0u) << "drafting never asked the local model server";

  std::printf("editors: %-28s %-5s %-7s %s\n", "program", "run", "staged", "drafted");
  for (const Row& row : rows)
    std::printf("editors: %-28s %-5s %-7s %s\n", row.editor->name.c_str(), row.run ? "yes" : "NO",
                row.staged ? "yes" : "NO", row.drafted ? "yes" : "NO");

  for (Row& row : rows) {
    // LibreOffice's window belongs to the office it started, not to the launcher.
    if (row.pid > 0 && row.pid != int(row.process->processId())) ::kill(row.pid, SIGKILL);
    row.process->kill();
    row.process->waitForFinished(10000);
  }
  if (::testing::Test::HasFailure()) std::printf("%s\n", launcher.output(*lumo).constData());
}

}  // namespace
}  // namespace lumo
