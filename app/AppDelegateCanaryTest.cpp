// The privacy promise as one test over the real app on the test desktop: a window titled
// and filled with canary words, a canary typed into it, a canary only its pixels show
// (screen text), a call whose other side speaks canary words (recognised on the device);
// then every file under the workspace (backups included) and the temp
// folder is searched for each canary in plain text. After "Forget today's journal",
// picked with the pointer from the tray menu, and a forget of the space, the search runs
// again over the sealed files opened with their key.
// Before Qt: the frame handling and the hands name a parameter "signals".
#include "kit/hands/HandActivityCenter.hpp"
#include "kit/shell/FrameHandler.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThreadPool>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "app/AppDelegate.hpp"
#include "app/calls/AppDelegate+Calls.hpp"
#include "app/calls/CallWatch.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/perception/PerceptionRunner.hpp"
#include "app/platform/atspi/AtSpiTrust.hpp"
#include "app/platform/keychain/KeychainStore.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/CallWatchTicks.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Crypto.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Uuid.hpp"
#include "kit/base/test/Processes.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/calls/CallHistoryStore.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/MemoryStoreFactory.hpp"
#include "kit/memory/StoreConfig.hpp"
#include "kit/model/EgressLedger.hpp"
#include "kit/perception/DayJournal.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"
#include "kit/privacy/ForgetEngine.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Every regular file below `root` (links are not followed) whose bytes hold `needle`,
// as they are or, for journal lines, once opened with `codec`.
std::vector<std::string> filesHolding(const fs::path& root, const std::string& needle,
                                      const JournalCodec* codec = nullptr) {
  std::vector<std::string> hits;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const auto bytes = readFile(it->path());
    if (!bytes) continue;
    bool hit = text::contains(*bytes, needle);
    const auto extension = it->path().extension();
    if (!hit && codec && (extension == ".jsonl" || extension == ".json")) {
      for (const auto& line : text::splitLines(*bytes))
        hit = hit || text::contains(codec->decode(line), needle);
    }
    if (hit) hits.push_back(it->path().string());
  }
  return hits;
}

std::string digits(int n) {
  std::random_device random;
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + random() % 10);
  return out;
}

// Where `text` holds `word` as recognition read it: the same letters, perhaps with spaces
// between them (a wide gap, as after a T, reads as one). None when it does not.
std::optional<std::string> readAs(const std::string& text, const std::string& word) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    std::size_t i = start, matched = 0;
    while (i < text.size() && matched < word.size()) {
      if (text[i] == word[matched]) {
        ++matched;
      } else if (text[i] != ' ' || matched == 0) {
        break;
      }
      ++i;
    }
    if (matched == word.size()) return text.substr(start, i - start);
  }
  return std::nullopt;
}

// Capitals that recognition never mistakes for one another or for digits.
std::string capitals(int n) {
  static constexpr std::string_view kClear = "ABCDEFGHKMNPRTUVWXY";
  std::random_device random;
  std::string out;
  for (int i = 0; i < n; ++i) out += kClear[random() % kClear.size()];
  return out;
}

// Clicks at a point of the screen with the pointer, through XTest.
bool clickAt(QPoint point) {
  return test::Probe::xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()),
                               "click", "1"}) == 0;
}

class CanaryTest : public ::testing::TestWithParam<StoreBackend> {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    if (!std::getenv("LUMO_TEST_KEYRING")) GTEST_SKIP() << "needs the test session's keyring";
    // The temp folder searched is this test's own: everything the app puts there is ours.
    fs::create_directories(dir_ / "tmp");
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    // The call application as the desktop knows it, and no speech model: the system
    // recogniser transcribes.
    const fs::path data = dir_ / "data";
    fs::create_directories(data / "applications");
    writeFileAtomically(data / "applications" / "zoom.desktop",
                        "[Desktop Entry]\nType=Application\nName=Zoom\nExec=zoom\n");
    if (const char* was = std::getenv("XDG_DATA_HOME")) dataHome_ = was;
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    ::unsetenv("TMPDIR");
    if (dataHome_) ::setenv("XDG_DATA_HOME", dataHome_->c_str(), 1);
  }

  std::optional<std::string> dataHome_;

  test::TempDir dir_;
};

TEST_P(CanaryTest, NothingSeenRestsInPlainTextAndForgettingLeavesNone) {
  const std::string tag = digits(6);
  const std::string titled = "Kestrel" + tag;           // the window's title
  const std::string shown = "Marmot" + tag;             // a label: on screen and on the bus
  const std::string typed = "Ocelot" + tag;             // typed into the window's field
  const std::string painted = "PELICAN" + capitals(6);  // only in the window's pixels
  // Said on the call: rare dictionary words the recogniser was measured to get right from
  // this voice; at least one must come through.
  const std::vector<std::string> spoken = {"saxophone", "avocado"};
  std::vector<std::string> canaries = {titled, shown, typed, painted};
  canaries.insert(canaries.end(), spoken.begin(), spoken.end());

  const fs::path root = dir_ / "ws";
  InMemoryDefaults defaults;
  AppServices services = test::onboardedServices(root, defaults);
  const Workspace workspace(root);
  workspace.scaffold("Ana");
  StoreConfig::save({GetParam()}, workspace);
  workspace.ensureSpace("acme", "Acme", "client", CloudPolicy::redacted);
  SignalsStore(workspace).save({"acme", {}, {"Acme Ledger"}, {}, {}, 1.0});
  defaults.set("lumo.sight.apps", Json::array({"lumoprobe"}));

  test::A11yEnabled accessibility;
  ASSERT_TRUE(accessibility.ok());
  AtSpiTrust trust;
  ASSERT_TRUE(QTest::qWaitFor([&] { return trust.isTrusted(); }, 20000));
  KeychainStore keychain(Keyring("mx.tovel.lumo.test-" + newUuid()));
  services.keychain = &keychain;
  services.trust = &trust;
  services.screenTextPeriod = std::chrono::milliseconds(300);

  test::Probe window({"--title", QString::fromStdString("Acme Ledger — " + titled), "--label",
                      QString::fromStdString(shown), "--painted", QString::fromStdString(painted),
                      "--edit", "", "--focus-edit"});
  ASSERT_TRUE(window.ok());
  window.activate();

  auto app = std::make_unique<AppDelegate>(services);
  app->applicationDidFinishLaunching();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return app->journalKeyInstalled() && app->egressLedgerInstalled(); }, 20000));

  window.activate();
  ASSERT_EQ(test::Probe::xdotool({"type", "--delay", "30", QString::fromStdString(typed)}), 0);
  // What the assistant saw reaches its open run: the typed text through the bus, the
  // painted one through screen text.
  bool sawTyped = false;
  std::optional<std::string> paintedAsRead;
  std::set<std::string> texts;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& run = app->perception()->frames()->openRun();
        const std::string text = run ? run->text.value_or("") : "";
        texts.insert(text);
        sawTyped = sawTyped || text::contains(text, typed);
        if (!paintedAsRead) paintedAsRead = readAs(text, painted);
        if (!sawTyped) app->perception()->loop().onAppSwitch(window.pid());
        return sawTyped && paintedAsRead;
      },
      45000))
      << "typed " << sawTyped << ", painted " << paintedAsRead.has_value() << ": "
      << text::join(std::vector<std::string>(texts.begin(), texts.end()), " | ");
  // As read, the painted word must not rest in plain text either.
  if (*paintedAsRead != painted) canaries.push_back(*paintedAsRead);

  // A call: its window, the microphone in use, and the other side speaking.
  const bool withSound = std::getenv("PULSE_SERVER") != nullptr;
  std::vector<std::string> heard;
  if (withSound) {
    // The words are nowhere before the call, even sealed: a hit later comes from it.
    const auto sealing = DayJournal::defaultCodec();
    for (const auto& word : spoken) {
      EXPECT_EQ(filesHolding(root, word, sealing.get()), std::vector<std::string>{}) << word;
      EXPECT_EQ(filesHolding(dir_ / "tmp", word, sealing.get()), std::vector<std::string>{});
    }
    CallWatch* watch = app->calls().watch();
    ASSERT_NE(watch, nullptr);
    const auto tickUntil = [&](const std::function<bool()>& done, int ms) {
      return test::tickUntil(*watch, done, ms);
    };
    test::ChildProgram call({"xmessage", "-name", "zoom", "-geometry", "+300+300", "a call"});
    test::ChildProgram microphone({"pacat", "-r", "-d", "lumo_mic",
                                   "--property=application.id=org.example.Call", "/dev/null"});
    ASSERT_TRUE(tickUntil([&] { return watch->controller().isCapturing(); }, 30000));
    const fs::path wav = dir_ / "speech" / "them.wav";
    fs::create_directories(wav.parent_path());
    ASSERT_EQ(std::system(("flite -voice slt -t \"please send the saxophone and the avocado "
                           "report before friday\" -o " +
                           wav.string())
                              .c_str()),
              0);
    // Said twice: on a loaded machine the recogniser may miss both words in one hearing.
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(std::system(("paplay --device=lumo_speakers " + wav.string()).c_str()), 0);
    ASSERT_TRUE(tickUntil([&] { return watch->caught() > 0; }, 60000));
    call.stop();
    microphone.stop();
    ASSERT_TRUE(tickUntil([&] { return !CallHistoryStore(workspace).list().empty(); }, 90000));
    std::string words;
    for (const auto& record : CallHistoryStore(workspace).list())
      for (const auto& segment : record.segments) words += segment.text + " ";
    for (const auto& word : spoken)
      if (text::contains(words, word)) heard.push_back(word);
    ASSERT_FALSE(heard.empty()) << "recognised: " << words;
    // Kept, sealed: the call's file opens with the journal's key.
    EXPECT_NE(filesHolding(workspace.agentDir() / "calls", heard[0], sealing.get()),
              std::vector<std::string>{});
    // The call's summary card comes up; it is put away so the tray menu opens below.
    const auto summaryShown = [] {
      for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == "callSummaryCard" && w->isVisible()) return true;
      return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(summaryShown, 10000));
    app->island()->presenter().hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !summaryShown(); }, 10000));
    // The drawer still open over the top of the screen is closed by a click outside it.
    QWidget* drawer = &app->island()->drawer().panel();
    if (drawer->isVisible()) {
      const QRect screen = QApplication::primaryScreen()->geometry();
      ASSERT_TRUE(clickAt(QPoint(screen.left() + 20, screen.bottom() - 20)));
    }
    // What stood in the drawer when it stayed open (seen once in a whole suite, not alone).
    const auto shownCards = [] {
      std::string names;
      for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible() && w->objectName().contains("Card"))
          names += w->objectName().toStdString() + " ";
      return names;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drawer->isVisible(); }, 10000))
        << "drawer state " << static_cast<int>(app->island()->drawer().state())
        << ", shown: " << shownCards();
    // The dumps of what the recogniser was given are off by default: none at all.
    EXPECT_FALSE(fs::exists(workspace.agentDir() / "diagnostics" / "call"));
  }

  app->perception()->flushRun();
  const std::string today = localDayKey(std::chrono::system_clock::now());
  ASSERT_TRUE(BrainBackup::run(workspace, today));  // the day's snapshot holds it too

  // Sealed: the journal opens with its key and holds the run; no file holds a canary.
  const auto codec = app->journal().codec();
  bool journaled = false;
  for (const auto& run : app->journal().day(today))
    journaled = journaled || text::contains(run.title.value_or(""), titled);
  EXPECT_TRUE(journaled);
  for (const auto& canary : canaries) {
    EXPECT_EQ(filesHolding(root, canary), std::vector<std::string>{}) << canary;
    EXPECT_EQ(filesHolding(dir_ / "tmp", canary), std::vector<std::string>{}) << canary;
  }

  // "Forget today's journal", as a person picks it: the tray mark, Settings, the row.
  QWidget* icon = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (QString(w->metaObject()->className()) == "QSystemTrayIconSys" && w->isVisible())
            icon = w;
        return icon != nullptr;
      },
      10000));
  QMenu* menu = app->statusMenu();
  ASSERT_EQ(test::Probe::xdotool({"mousemove", "--window", QString::number(icon->winId()),
                                  QString::number(icon->width() / 2),
                                  QString::number(icon->height() / 2), "click", "3"}),
            0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
  QAction* forget = menu->findChild<QAction*>("forgetToday");
  ASSERT_NE(forget, nullptr);
  QMenu* settings = nullptr;
  for (QAction* action : menu->actions())
    if (action->menu() && action->menu()->actions().contains(forget)) settings = action->menu();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(clickAt(menu->mapToGlobal(menu->actionGeometry(settings->menuAction()).center())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings->isVisible(); }));
  ASSERT_TRUE(clickAt(settings->mapToGlobal(settings->actionGeometry(forget).center())));
  // It asks first; its "Forget today" forgets.
  QWidget* confirm = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == "forgetTodayConfirm" && w->isVisible()) confirm = w;
        return confirm != nullptr;
      },
      10000));
  QWidget* confirmed = confirm->findChild<QWidget*>("forget");
  ASSERT_NE(confirmed, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(confirm));
  ASSERT_TRUE(clickAt(confirmed->mapToGlobal(confirmed->rect().center())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(app->journal().url(today)); }, 10000));

  // And the space.
  {
    const auto store = MemoryStoreFactory::make(workspace);
    NoDraftPurge drafts;
    const auto ledgerKey = crypto::base64Decode(keychain.read("egress-ledger-key").value_or(""));
    ASSERT_TRUE(ledgerKey);
    EgressLedger ledger(workspace, *ledgerKey);
    ForgetEngine::forget(ForgetSpace{"acme"}, workspace, *store, std::chrono::system_clock::now(),
                         drafts, ledger);
    EXPECT_TRUE(ledger.readVerified().verified);
  }
  app->applicationWillTerminate();
  app.reset();

  for (const auto& canary : canaries) {
    EXPECT_EQ(filesHolding(root, canary, codec.get()), std::vector<std::string>{}) << canary;
    EXPECT_EQ(filesHolding(dir_ / "tmp", canary, codec.get()), std::vector<std::string>{})
        << canary;
  }
}

INSTANTIATE_TEST_SUITE_P(BothStores, CanaryTest,
                         ::testing::Values(StoreBackend::file, StoreBackend::sqlite),
                         [](const auto& info) { return toString(info.param); });

}  // namespace
}  // namespace lumo
