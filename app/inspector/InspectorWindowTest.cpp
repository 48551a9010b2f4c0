// The inspector window on the test display: real widgets, real files, the real dialogs
// once each; other questions answered by a scripted asker.
#include "app/inspector/InspectorWindowController.hpp"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/inspector/InspectorAsker.hpp"
#include "app/inspector/InspectorAuditPage.hpp"
#include "app/inspector/InspectorEgressPage.hpp"
#include "app/inspector/InspectorFactsPage.hpp"
#include "app/inspector/InspectorRail.hpp"
#include "app/inspector/InspectorTabsHost.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/memory/BrainBackup.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/perception/EncryptedJournalCodec.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Answers each question with the next scripted answer and keeps what was asked.
class ScriptedAsker final : public InspectorAsker {
 public:
  // Holds confirm, askText and choose messages in the order they came, so a test can check that a
  // question was asked as well as that none was. What tell says goes to `told` instead.
  std::vector<std::string> asked;
  std::deque<std::string> texts;  // askText answers; "" cancels
  // A negative answer is not taken off the queue: it cancels this choice and the ones after it
  // until the test assigns new answers. An empty queue cancels as well.
  std::deque<int> choices;        // choose answers; -1 cancels
  std::vector<std::string> lastTitles;
  // Given to each confirm until the test changes it; unlike texts and choices it is not used up.
  bool answer = true;

  bool confirm(const std::string& message, const std::string&, const std::string&) override {
    asked.push_back(message);
    return answer;
  }
  // The answer is taken off the queue before it is looked at, so a "" uses up one turn: {"", "x"}
  // cancels the first question and answers the second with "x".
  std::optional<std::string> askText(const std::string& message, const std::string&,
                                     const std::string&, const std::string&) override {
    asked.push_back(message);
    if (texts.empty()) return std::nullopt;
    auto t = texts.front();
    texts.pop_front();
    if (t.empty()) return std::nullopt;
    return t;
  }
  std::optional<int> choose(const std::string& message, const std::string&,
                            const std::vector<std::string>& titles, const std::string&) override {
    asked.push_back(message);
    lastTitles = titles;
    if (choices.empty() || choices.front() < 0) return std::nullopt;
    const int c = choices.front();
    choices.pop_front();
    return c;
  }
  std::vector<std::string> told;  // "message · info"
  void tell(const std::string& message, const std::string& info) override {
    told.push_back(message + " · " + info);
  }
};

// Written as message and information joined by " · ", the form `told` keeps. The test with the
// real dialog joins the label texts the same way, so both compare with this one string.
constexpr const char* kAcmeRefused =
    "Nothing was merged · merge refused: a forget of the space acme is not finished yet; it "
    "finishes at the next use, merge after that";

StoredCommitment commitment(const std::string& description) {
  StoredCommitment c;
  c.description = description;
  c.direction = "i_owe";
  c.sourceFile = "notes.md";
  return c;
}

// A refused attempt is recorded with an empty payload; the egress page then shows its blocked
// wording in place of bytes.
EgressAttempt attempt(std::optional<std::string> space, bool allowed, std::string payload) {
  EgressAttempt a;
  a.space = std::move(space);
  a.policy = "redacted";
  a.model = "anthropic";
  a.allowed = allowed;
  a.payload = std::move(payload);
  return a;
}

// Answers each real dialog once, as it comes up while the window runs its own loop:
// `answer` reads the dialog (the first is number 1) and names the key it gets.
class DialogAnswers {
 public:
  // Polls instead of waiting for one dialog, because a dialog runs its own event loop inside the
  // call that opened it and a second may follow the first. The connection needs no context object:
  // the timer is a member and ends with this object.
  explicit DialogAnswers(std::function<Qt::Key(QWidget* dialog, int number)> answer) {
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, [this, answer = std::move(answer)] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog || dialog->property("answered").toBool()) return;
      // Marked before the key is sent, so a dialog still up at the next tick is neither answered
      // nor counted again.
      dialog->setProperty("answered", true);
      QTest::keyClick(dialog, answer(dialog, ++count_));
    });
    poll_.start();
  }
  int count() const { return count_; }
  void stop() { poll_.stop(); }

 private:
  QTimer poll_;
  int count_ = 0;
};

// Runs `act` on the next dialog once it shows (the caller then opens it and blocks in it).
void onNextDialog(std::function<void(QWidget* dialog)> act) {
  // Must be called before the click that opens the dialog. The timer fires once an event loop
  // turns, which may be the dialog's own while the caller is blocked in it. A failed ASSERT here
  // leaves this lambda and not the test, so tests also check a flag, a count or the outcome.
  QTimer::singleShot(0, [act = std::move(act)] {
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
    act(QApplication::activeModalWidget());
  });
}

// Seeds three spaces, a journal day and an egress ledger in a temporary directory, then lets
// open() put the window over them. Tests drive the widgets with input events and check the files
// through `workspace`, `store`, `journal` and `ledger`. The row numbers and counts in the tests
// follow from this seed, so a change in SetUp shifts them.
class InspectorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    // Skipping here returns from SetUp before anything is written, and the test body does not run.
    // TearDown still does, with `window` null, which reset() accepts.
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    workspace.scaffold("Ana");
    // The markup in acme's name shows whether it is drawn as plain text. beta and gamma share the
    // name "Twin", so a list has to add their ids to tell them apart.
    workspace.ensureSpace("acme", "Acme & <b>Co</b>", "client", CloudPolicy::cloudOK);
    workspace.ensureSpace("beta", "Twin", "client", CloudPolicy::redacted);
    workspace.ensureSpace("gamma", "Twin", "client", CloudPolicy::redacted);
    store.addCommitments("acme", {commitment("send the deck"), commitment("call Ana")});
    store.addCommitments("beta", {commitment("review contract")});
    // With these two lines there are five facts over all spaces: acme's two commitments and two
    // loose lines, and beta's one commitment. The tests find them in that order, "send the deck"
    // at row 0 and "- loose note two" at row 3.
    workspace.appendSpaceMemory("acme", {"- loose note", "- loose note two"});

    Observation run;
    run.at = "2026-12-12T09:00:00Z";
    run.until = "2026-12-12T09:20:00Z";
    run.space = "acme";
    run.app = "org.mozilla.firefox";
    run.appName = "Firefox";
    run.title = "<b>Plan</b>";
    run.text = "outline";
    // A copy of the first run without space or text. It is the unfiled half of the "1/2 filed
    // (50%)" that the Today page sums up.
    Observation loose = run;
    loose.space.reset();
    loose.text.reset();
    loose.title = "Mail";
    journal.append(run, "2026-12-12");
    journal.append(loose, "2026-12-12");

    // The times are a second apart and rising. The egress table shows the newest first, so beta's
    // payload is row 0, the refused attempt row 1 and acme's payload row 2, while the ledger's own
    // entries keep the order of recording.
    const auto at = *parseIso("2026-12-12T09:00:00Z");
    ledger->record(attempt("acme", true, "acme bytes"), at);
    ledger->record(attempt("acme", false, ""), at + std::chrono::seconds(1));
    ledger->record(attempt("beta", true, "beta bytes"), at + std::chrono::seconds(2));
  }
  // The window goes while the workspace, journal and ledger it was built from still exist.
  void TearDown() override { window.reset(); }

  // The window gets a memory store of its own over the same workspace, so what the tests read
  // through `store` has gone through the files. EXPECT is used since ASSERT cannot return from a
  // function that gives back a value.
  InspectorWindowController& open() {
    window = std::make_unique<InspectorWindowController>(std::make_unique<InspectorViewModel>(
        workspace, std::make_shared<FileMemoryStore>(workspace), nullptr, journal, ledger,
        "2026-12-12"));
    // Replaces the real dialogs the constructor installs; with them, a question would block the
    // test until something answered it. Tests of the real dialogs put them back after open().
    window->setAsker(asker);
    window->bringForward();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }
  QListView* railList() { return window->rail()->list(); }
  // A right button press and the context-menu request the platform makes of it.
  void rightClick(QPoint at) {
    QWidget* viewport = railList()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
  }
  // The single click comes first, as on a real double click, and selects the row. A merge that is
  // then refused therefore still leaves the double-clicked space selected.
  void doubleClick(QPoint at) {
    QTest::mouseClick(railList()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(railList()->viewport(), Qt::LeftButton, {}, at);
  }
  // In viewport coordinates and worked out at each call, since a reload or a merge may move the
  // rows. The row must be in view for a click there to reach it.
  QPoint railRow(int row) {
    return railList()->visualRect(railList()->model()->index(row, 0)).center();
  }
  QString header() { return window->factsTab()->findChild<QLabel*>("factsHeader")->text(); }
  int factRows() { return window->factsTab()->table()->model()->rowCount(); }
  QPushButton* button(QWidget* page, const char* name) {
    return page->findChild<QPushButton*>(name);
  }
  void selectTableRow(QTableView* table, int row) {
    table->setFocus();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(row, 0)).center());
  }

  test::TempDir dir;
  Workspace workspace{dir.path()};
  FileMemoryStore store{workspace};
  DayJournal journal{workspace, std::make_shared<EncryptedJournalCodec>(crypto::Bytes(32, 7))};
  // Shared with the window, so a test can ask this same ledger what a purge left. A test that
  // wants another ledger assigns it before open().
  std::shared_ptr<EgressLedger> ledger =
      std::make_shared<EgressLedger>(workspace, crypto::Bytes(32, 9));
  std::shared_ptr<ScriptedAsker> asker = std::make_shared<ScriptedAsker>();
  std::unique_ptr<InspectorWindowController> window;
};

// The application palette is made bright first: dark colours in the window then prove that it sets
// its own palette and does not inherit a dark one from the desktop.
TEST_F(InspectorWindowTest, OpensDarkAtItsSizeWithTheDividerAt220) {
  const QPalette light = QApplication::palette();
  QPalette bright = light;
  bright.setColor(QPalette::Window, Qt::white);
  bright.setColor(QPalette::Base, Qt::white);
  bright.setColor(QPalette::WindowText, Qt::black);
  QApplication::setPalette(bright);
  auto& w = open();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Lumo — Brain Inspector"));
  // The constructor bounds both sizes by the screen's available area less 32 for the title bar, so
  // these figures hold on a display with room for them, at least 900 by 512 for the minimum.
  EXPECT_EQ(w.minimumSize(), QSize(900, 480));
  EXPECT_GE(w.width(), 1000);
  EXPECT_LT(w.palette().color(QPalette::Window).lightnessF(), 0.2);
  EXPECT_LT(w.factsTab()->table()->palette().color(QPalette::Base).lightnessF(), 0.2);
  EXPECT_GT(w.factsTab()->table()->palette().color(QPalette::Text).lightnessF(), 0.8);
  EXPECT_EQ(w.style()->name().toLower(), "fusion");
  EXPECT_EQ(w.factsTab()->table()->style()->name().toLower(), "fusion");
  // The divider is set by a zero timer after the loop's first turn, hence the wait. The rail gets
  // the width less 480 for the pages, held between 180 and 220: at 1020 that is 540, cut to 220;
  // at 683 it would be 203.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.splitter()->sizes().value(0) == 220; }, 5000));
  QApplication::setPalette(light);
  if (const char* shot = std::getenv("LUMO_INSPECTOR_SHOT")) w.grab().save(shot);

  // Names read as text, never markup.
  EXPECT_EQ(railList()->model()->index(0, 0).data().toString(),
            QString::fromUtf8("Acme & <b>Co</b>"));
  EXPECT_EQ(w.auditTab()->table()->model()->index(0, 5).data().toString(), "<b>Plan</b>");
}

TEST_F(InspectorWindowTest, RailClicksScopeTheFactsAndABlankClickShowsAllSpaces) {
  open();
  EXPECT_EQ(header(), "All spaces");
  EXPECT_EQ(factRows(), 5);
  QTest::mouseClick(railList()->viewport(), Qt::LeftButton, {}, railRow(1));
  EXPECT_EQ(header(), "Twin");
  EXPECT_EQ(window->viewModel().selectedSpace(), "beta");
  EXPECT_EQ(factRows(), 1);
  auto* popup = window->factsTab()->findChild<QComboBox*>("policyPopup");
  EXPECT_TRUE(popup->isEnabled());
  EXPECT_EQ(popup->currentText(), "cloud (redacted)");
  // A point 5 pixels above the viewport's bottom edge, below the three rows. The click hits no row
  // and so clears the selected space, which also disables the policy list because it has no space
  // to act on.
  QTest::mouseClick(railList()->viewport(), Qt::LeftButton, {},
                    QPoint(20, railList()->viewport()->height() - 5));
  EXPECT_EQ(header(), "All spaces");
  EXPECT_EQ(window->viewModel().selectedSpace(), std::nullopt);
  EXPECT_FALSE(popup->isEnabled());
  EXPECT_FALSE(window->factsTab()->findChild<QLabel*>("sealedGlyph")->isVisible());
  EXPECT_EQ(factRows(), 5);
}

TEST_F(InspectorWindowTest, TypingNarrowsTheFactsPerKeystroke) {
  open();
  auto* search = window->factsTab()->findChild<QLineEdit*>("search");
  search->setFocus();
  std::vector<int> counts;
  for (const char c : std::string("loose n")) {
    QTest::keyClick(search, c);
    counts.push_back(factRows());
  }
  // "l" is found in "call Ana" and both loose lines, which makes 3; from "lo" on only the two
  // loose lines are left. The count is taken after each key, so a search that waited for Return or
  // for a delay would fail here.
  EXPECT_EQ(counts, (std::vector<int>{3, 2, 2, 2, 2, 2, 2}));  // "l" is in "call Ana" too
  QTest::keyClicks(search, "ote two");
  EXPECT_EQ(factRows(), 1);
  search->clear();
  EXPECT_EQ(factRows(), 5);
}

TEST_F(InspectorWindowTest, ArrowsMoveTheSelectionAndTheButtonsFollow) {
  open();
  auto* page = window->factsTab();
  auto* table = page->table();
  selectTableRow(table, 0);
  EXPECT_TRUE(button(page, "editButton")->isEnabled());
  EXPECT_TRUE(button(page, "refileButton")->isEnabled());
  QTest::keyClick(table, Qt::Key_Down);
  QTest::keyClick(table, Qt::Key_Down);
  // Two steps down from row 0 reach the first loose memory line. It can be deleted but not edited
  // or refiled, and the buttons must follow a selection moved by keys as they do one moved by
  // clicks.
  ASSERT_EQ(page->selectedFact()->description, "- loose note");
  EXPECT_FALSE(button(page, "editButton")->isEnabled());
  EXPECT_FALSE(button(page, "refileButton")->isEnabled());
  EXPECT_TRUE(button(page, "deleteButton")->isEnabled());
  // The table drops the list dash that the fact's description keeps. The description matches the
  // line in MEMORY.md, dash included.
  EXPECT_EQ(table->model()->index(2, 0).data().toString(), "loose note");
  EXPECT_EQ(table->model()->index(2, 3).data().toString(), "ingest");
}

TEST_F(InspectorWindowTest, TheContextMenuSealsTheRightClickedRow) {
  open();
  QTest::mouseClick(railList()->viewport(), Qt::LeftButton, {}, railRow(0));
  // Right-click another row than the selected one: the menu acts on the clicked row.
  rightClick(railRow(2));
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr;
  }));
  // Tests reach the seal action by position, the second of two, so an entry added or moved in the
  // rail's menu changes what they trigger.
  ASSERT_EQ(menu->actions().size(), 2);
  menu->actions()[1]->trigger();
  menu->close();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return workspace.cloudPolicy("gamma") == CloudPolicy::onDeviceOnly; }));
  EXPECT_EQ(workspace.cloudPolicy("acme"), CloudPolicy::cloudOK);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->rail()->rows()[2].sealed(); }));
  // Sealing gamma through the menu must leave both the selection and the selected space's policy
  // alone.
  EXPECT_EQ(window->viewModel().selectedSpace(), "acme");

  // Below the rows the menu acts on the selected row.
  const auto seal = [&](QPoint at) {
    rightClick(at);
    QMenu* m = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      return m != nullptr;
    }));
    m->actions()[1]->trigger();
    m->close();
  };
  // No row lies under this point, so the seal falls to acme, selected by the left click at the
  // start. A right press on blank space must therefore not clear the selection as a left click
  // there does.
  seal(QPoint(20, railList()->viewport()->height() - 5));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return workspace.cloudPolicy("acme") == CloudPolicy::onDeviceOnly; }));
  // Unsealing gives "redacted", whatever it was before.
  seal(railRow(0));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return workspace.cloudPolicy("acme") == CloudPolicy::redacted; }));
}

TEST_F(InspectorWindowTest, DoubleClickMergesIntoTheChosenIdAmongTwins) {
  open();
  // The rail tells the twins apart by their ids, as the merge list does.
  QStringList names;
  for (int row = 0; row < railList()->model()->rowCount(); ++row)
    names << railList()->model()->index(row, 0).data(Qt::DisplayRole).toString();
  EXPECT_TRUE(names.contains("Twin (beta)")) << names.join(", ").toStdString();
  EXPECT_TRUE(names.contains("Twin (gamma)")) << names.join(", ").toStdString();
  // While a forget of acme is not finished, the merge is refused and says why; nothing
  // moves, the selection included.
  const fs::path pending = workspace.agentDir() / "forget-pending.json";
  // Stands in for a forget that was cut short: the file lists the ids of spaces whose forget has
  // still to finish. Removing it later lets the same merge go through.
  writeFileAtomically(pending, "[\"acme\"]");
  asker->choices = {1};
  doubleClick(railRow(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !asker->told.empty(); }));
  EXPECT_EQ(asker->told, std::vector<std::string>{kAcmeRefused});
  EXPECT_EQ(window->viewModel().selectedSpace(), "acme");
  EXPECT_EQ(window->rail()->rows().size(), 3u);
  EXPECT_EQ(store.commitments("acme").size(), 2u);
  EXPECT_EQ(factRows(), 4);  // its two commitments and two loose lines
  fs::remove(pending);

  // Set again because the refused merge used up its answer: the survivor is chosen first and the
  // refusal comes after. The choices leave out acme itself, so index 1 is gamma.
  asker->choices = {1};  // "Twin (gamma)", the second of the two
  doubleClick(railRow(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fs::exists(workspace.spaceDir("acme")); }));
  EXPECT_EQ(asker->told.size(), 1u) << "a merge that ran tells nothing";
  EXPECT_EQ(asker->lastTitles, (std::vector<std::string>{"Twin (beta)", "Twin (gamma)"}));
  EXPECT_EQ(store.commitments("gamma").size(), 2u);
  EXPECT_EQ(store.commitments("beta").size(), 1u);
  EXPECT_EQ(window->rail()->rows().size(), 2u);
}

TEST_F(InspectorWindowTest, TheRealMergeDialogPicksTheSecondTwinByKeyboard) {
  open();
  window->setAsker(std::make_shared<DialogInspectorAsker>(window.get()));
  // First over a forget of acme not finished yet: Return merges, and the refusal comes
  // back in a dialog of its own with one button, closed by Return.
  const fs::path pending = workspace.agentDir() / "forget-pending.json";
  writeFileAtomically(pending, "[\"acme\"]");
  QStringList refusal;
  {
    // Kept in a block of its own so the polling ends with it. Left running, it would send Return
    // to the next merge dialog before the test could move the choice to gamma.
    DialogAnswers answers([&](QWidget* dialog, int number) {
      if (number == 2) {
        for (auto* label : dialog->findChildren<QLabel*>()) refusal << label->text();
        if (const char* shot = std::getenv("LUMO_REFUSAL_SHOT")) dialog->grab().save(shot);
        EXPECT_EQ(dialog->findChild<QPushButton*>("cancel"), nullptr);
        EXPECT_EQ(dialog->findChild<QPushButton*>("confirm")->text(), "OK");
      }
      return Qt::Key_Return;
    });
    doubleClick(railRow(0));
    // Both conditions are needed: the count reaches 2 as the refusal gets its key, and the window
    // is free once no modal dialog is left.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return answers.count() == 2 && !QApplication::activeModalWidget(); }));
  }
  EXPECT_EQ(refusal.join(" · ").toStdString(), kAcmeRefused);
  EXPECT_TRUE(fs::exists(workspace.spaceDir("acme")));
  EXPECT_EQ(window->viewModel().selectedSpace(), "acme");
  fs::remove(pending);

  bool answered = false;
  onNextDialog([&](QWidget* dialog) {
    auto* choice = dialog->findChild<QComboBox*>("choice");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->size(), QSize(240, 24));
    EXPECT_EQ(choice->itemText(0), "Twin (beta)");
    // The list opens on "Twin (beta)", so one Down reaches gamma. Return then goes to the dialog
    // itself, which must accept it without the button being pressed.
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(choice->currentIndex(), 1);
    QTest::keyClick(dialog, Qt::Key_Return);
    answered = true;
  });
  doubleClick(railRow(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered && !fs::exists(workspace.spaceDir("acme")); }));
  EXPECT_EQ(store.commitments("gamma").size(), 2u);
}

TEST_F(InspectorWindowTest, EditDeleteAndRefileChangeTheFiles) {
  open();
  auto* page = window->factsTab();
  selectTableRow(page->table(), 1);  // "call Ana"
  // One answer for each of the three edits below. The first cancels, the second equals the present
  // wording once trimmed, and the third is saved as "call Ana back". The file is checked after the
  // second and again after the third.
  asker->texts = {"", "  call Ana   ", " call Ana back \n"};
  page->editSelected();  // cancelled
  page->editSelected();  // unchanged once trimmed
  EXPECT_EQ(store.commitments("acme")[1].description, "call Ana");
  page->editSelected();
  EXPECT_EQ(store.commitments("acme")[1].description, "call Ana back");

  asker->answer = false;
  QTest::mouseClick(button(page, "deleteButton"), Qt::LeftButton);
  EXPECT_EQ(store.commitments("acme").size(), 2u);
  asker->answer = true;
  selectTableRow(page->table(), 3);  // "- loose note two"
  ASSERT_EQ(page->selectedFact()->description, "- loose note two");
  QTest::mouseClick(button(page, "deleteButton"), Qt::LeftButton);
  EXPECT_EQ(readFile(workspace.spaceDir("acme") / "MEMORY.md")->find("loose note two"),
            std::string::npos);
  // "- loose note" is the beginning of the deleted line as well as a line of its own. Forgetting
  // the longer one must leave the shorter in the file.
  EXPECT_NE(readFile(workspace.spaceDir("acme") / "MEMORY.md")->find("- loose note"),
            std::string::npos);
  EXPECT_EQ(window->rail()->rows()[0].memoryLineCount, 1);

  selectTableRow(page->table(), 0);  // "send the deck"
  asker->choices = {1};
  QTest::mouseClick(button(page, "refileButton"), Qt::LeftButton);
  EXPECT_EQ(asker->lastTitles, (std::vector<std::string>{"Twin (beta)", "Twin (gamma)"}));
  ASSERT_EQ(store.commitments("gamma").size(), 1u);
  EXPECT_EQ(store.commitments("gamma")[0].description, "send the deck");
  EXPECT_EQ(window->rail()->rows()[0].commitmentCount, 1);
  // The whole sequence is compared: three edits, a forget that was declined, one that was
  // confirmed, and the refile. A question too many or too few fails here.
  EXPECT_EQ(asker->asked,
            (std::vector<std::string>{"Edit fact", "Edit fact", "Edit fact", "Forget this fact?",
                                      "Forget this fact?", "Refile to…"}));

  // The policy list writes SPACE.md and the rail follows.
  QTest::mouseClick(railList()->viewport(), Qt::LeftButton, {}, railRow(0));
  auto* popup = page->findChild<QComboBox*>("policyPopup");
  popup->setFocus();
  popup->setCurrentIndex(2);
  // Setting the index from code does not emit `activated`, which QComboBox keeps for a choice made
  // by the user, so the test emits it to stand for that choice.
  emit popup->activated(2);
  EXPECT_EQ(workspace.cloudPolicy("acme"), CloudPolicy::onDeviceOnly);
  EXPECT_TRUE(window->rail()->rows()[0].sealed());
  EXPECT_TRUE(page->findChild<QLabel*>("sealedGlyph")->isVisible());
}

// Files under `root` whose bytes hold `words`.
int filesHolding(const fs::path& root, const std::string& words) {
  int found = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    // A file counts once however often it holds the words, and one that cannot be read counts as
    // not holding them.
    if (const auto bytes = readFile(entry.path()); bytes && bytes->find(words) != std::string::npos)
      ++found;
  }
  return found;
}

// A fact's forget scrubs every snapshot, seconds over a year of them. Held on its own
// thread here, the window still paints and answers keys and its dialogs, says it is
// forgetting, refuses a second forget and a merge; once let go the fact is gone
// everywhere, snapshots included, and the lists follow.
TEST_F(InspectorWindowTest, TheWindowAnswersWhileAForgetRunsAndFollowsWhenItEnds) {
  ASSERT_TRUE(BrainBackup::run(workspace, "2026-12-11"));
  // Checked before the forget: without one copy in the snapshot to begin with, the count of 0 at
  // the end would prove nothing.
  ASSERT_EQ(filesHolding(workspace.root() / BrainBackup::folderName, "send the deck"), 1);
  open();
  auto* page = window->factsTab();
  auto* status = page->findChild<QLabel*>("forgetStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_FALSE(status->isVisible());

  std::mutex gate;
  std::condition_variable turned;
  bool held = false, let = false;
  std::thread::id ranOn;
  // Takes the place of what runs the forget's job. It stops the worker before the job starts, so
  // nothing is changed on disk while the window is tested. The locals it holds by reference must
  // outlive the worker, so `let` has to be set before the test ends.
  page->forgetRunner = [&](const std::function<void()>& job) {
    {
      std::unique_lock lock(gate);
      ranOn = std::this_thread::get_id();
      held = true;
      turned.notify_all();
      // Waiting gives the mutex up, so isHeld can take it meanwhile. The lock is released before
      // the job runs.
      turned.wait(lock, [&] { return let; });
    }
    job();
  };
  // `held` and `ranOn` are written by the worker under the same mutex. Once this returns true, the
  // test can read `ranOn` without the lock.
  const auto isHeld = [&] {
    std::lock_guard lock(gate);
    return held;
  };

  // Each real dialog gets the next key (the forget's confirmation, the merge's choice, the
  // refusal); one not expected gets Escape and is counted.
  window->setAsker(std::make_shared<DialogInspectorAsker>(window.get()));
  std::deque<Qt::Key> keys{Qt::Key_Return, Qt::Key_Return, Qt::Key_Escape};
  QStringList refusal;
  DialogAnswers answers([&](QWidget* dialog, int) {
    if (keys.empty()) return Qt::Key_Escape;
    const Qt::Key key = keys.front();
    keys.pop_front();
    // The queue is empty once the third key is taken, so this dialog is the merge's refusal and
    // its labels are kept for comparison.
    if (keys.empty())
      for (auto* label : dialog->findChildren<QLabel*>()) refusal << label->text();
    return key;
  });

  selectTableRow(page->table(), 0);
  ASSERT_EQ(page->selectedFact()->description, "send the deck");
  QTest::mouseClick(button(page, "deleteButton"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(isHeld));
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->text(), QString::fromUtf8("Forgetting…"));
  for (const char* name : {"editButton", "deleteButton", "refileButton"})
    EXPECT_FALSE(button(page, name)->isEnabled()) << name;
  if (const char* shot = std::getenv("LUMO_FORGETTING_SHOT")) window->grab().save(shot);

  // Typing narrows the table and it is painted again.
  int paints = 0;
  struct PaintCounter final : QObject {
    int* count;
    explicit PaintCounter(int* c) : count(c) {}
    // Returning false passes the event on, so the viewport still paints and the count does not
    // disturb what it measures.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter(&paints);
  page->table()->viewport()->installEventFilter(&counter);
  auto* search = page->findChild<QLineEdit*>("search");
  search->setFocus();
  QTest::keyClicks(search, "call");
  EXPECT_EQ(factRows(), 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }));
  // Clears the search by keys, as a user would, to show that the field still takes them while the
  // worker is held.
  QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(search, Qt::Key_Backspace);
  EXPECT_EQ(factRows(), 5);  // the fact stays listed until its forget ends
  page->table()->viewport()->removeEventFilter(&counter);

  // A second forget asks nothing; a merge is refused with its reason, closed by Escape.
  page->deleteSelected();
  // Still 1, the confirmation of the first forget: the second was turned away before any dialog.
  // The merge below adds two more, its choice and its refusal, which makes the 3 checked at the
  // end.
  EXPECT_EQ(answers.count(), 1);
  doubleClick(railRow(0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return keys.empty() && !QApplication::activeModalWidget(); }));
  EXPECT_EQ(refusal.join(" · ").toStdString(),
            "Nothing was merged · a forget is under way in this window; merge once it has "
            "ended");
  EXPECT_TRUE(fs::exists(workspace.spaceDir("acme")));
  EXPECT_EQ(store.commitments("gamma").size(), 0u);
  EXPECT_EQ(store.commitments("acme").size(), 2u);

  {
    std::lock_guard lock(gate);
    // Set under the mutex and then notified, so the worker cannot miss the change between testing
    // its condition and going to sleep.
    let = true;
  }
  turned.notify_all();
  // The status label hides when the window has taken in the end of the forget, so the files and
  // lists are read after this wait and not right after the worker is let go.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !status->isVisible(); }));
  answers.stop();
  EXPECT_EQ(answers.count(), 3);
  ASSERT_EQ(store.commitments("acme").size(), 1u);
  EXPECT_EQ(store.commitments("acme")[0].description, "call Ana");
  EXPECT_EQ(window->viewModel().selectedSpace(), "acme");  // the merge's click chose it
  EXPECT_EQ(factRows(), 3);                                // "call Ana" and the two loose lines
  EXPECT_EQ(window->rail()->rows()[0].commitmentCount, 1);
  EXPECT_EQ(filesHolding(workspace.root() / BrainBackup::folderName, "send the deck"), 0);
  EXPECT_EQ(filesHolding(workspace.root() / "spaces", "send the deck"), 0);
  selectTableRow(page->table(), 0);
  EXPECT_TRUE(button(page, "deleteButton")->isEnabled());
}

TEST_F(InspectorWindowTest, TodayForgetsARunWithTheRealDialog) {
  open();
  window->tabsHost()->segment(1)->click();
  auto* page = window->auditTab();
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(page->findChild<QLabel*>("auditSummary")->text(),
            QString::fromUtf8("2026-12-12 — 2 runs · 1/2 filed (50%)"));
  EXPECT_EQ(page->table()->model()->index(1, 3).data().toString(), "?? unknown");
  EXPECT_FALSE(button(page, "forgetRunButton")->isEnabled());
  selectTableRow(page->table(), 0);
  ASSERT_TRUE(button(page, "forgetRunButton")->isEnabled());
  const auto lines = *readFile(journal.url("2026-12-12"));
  // Everything after the first newline, which is the second run as stored. At the end the file
  // must equal this byte for byte: forgetting one run may not rewrite the other.
  const std::string second = lines.substr(lines.find('\n') + 1);

  window->setAsker(std::make_shared<DialogInspectorAsker>(window.get()));
  int dialogs = 0;
  const auto answer = [&](Qt::Key key) {
    // `key` is captured by value because the lambda runs after `answer` has returned; a reference
    // to its parameter would no longer be valid. Each answer is set up before the click, since the
    // click does not return until the dialog closes.
    onNextDialog([&, key](QWidget* dialog) {
      ++dialogs;
      QTest::keyClick(dialog, key);
    });
  };
  answer(Qt::Key_Escape);
  QTest::mouseClick(button(page, "forgetRunButton"), Qt::LeftButton);
  EXPECT_EQ(page->table()->model()->rowCount(), 2);
  answer(Qt::Key_Return);
  QTest::mouseClick(button(page, "forgetRunButton"), Qt::LeftButton);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(page->table()->model()->rowCount(), 1);
  EXPECT_EQ(*readFile(journal.url("2026-12-12")), second);
}

TEST_F(InspectorWindowTest, EgressShowsPayloadsPurgesAndTurnsAmberOnAnEditedLine) {
  open();
  window->tabsHost()->segment(2)->click();
  auto* page = window->egressTab();
  EXPECT_EQ(page->table()->model()->rowCount(), 3);
  EXPECT_EQ(page->verifyLabel()->text(),
            QString::fromUtf8("Chain verified — no entry has been edited, deleted, or reordered."));
  // With three rows, -1 and 3 lie just outside the range 0 to 2. The purge button staying disabled
  // shows that neither selected anything.
  window->previewSelectEgressRow(-1);
  window->previewSelectEgressRow(3);
  EXPECT_FALSE(button(page, "purgeButton")->isEnabled());
  selectTableRow(page->table(), 1);  // the refused attempt
  EXPECT_EQ(page->table()->model()->index(1, 2).data().toString(), QString::fromUtf8("⛔"));
  EXPECT_EQ(page->detail()->toPlainText(),
            QString::fromUtf8("— blocked attempt · no bytes were ever sealed —"));
  selectTableRow(page->table(), 2);  // acme's payload
  EXPECT_EQ(page->detail()->toPlainText(), "acme bytes");
  ASSERT_TRUE(button(page, "purgeButton")->isEnabled());
  QTest::mouseClick(button(page, "purgeButton"), Qt::LeftButton);
  EXPECT_EQ(asker->asked.back(), "Purge acme's egress payloads?");
  EXPECT_TRUE(
      page->detail()->toPlainText().startsWith(QString::fromUtf8("— purged payload purged ")));
  // Entry 2 is the last recorded, beta's, although row 2 of the table is acme's. Purging acme must
  // leave beta's payload readable.
  EXPECT_EQ(ledger->payload(ledger->entries()[2].hash),
            SidecarPayload(SidecarPresent{"beta bytes"}));
  // A purge takes the payload and leaves the chain valid, so removing bytes on request does not
  // look like tampering.
  EXPECT_TRUE(page->verifyLabel()->text().startsWith("Chain verified"));

  auto chain = *readFile(ledger->chainURL());
  // One letter changes and the length stays the same, so the line remains well formed and the
  // chain check is what has to notice the edit.
  chain.replace(chain.find("anthropic"), 9, "anthropiq");
  writeFileAtomically(ledger->chainURL(), chain);
  QTest::mouseClick(button(page, "verifyButton"), Qt::LeftButton);
  EXPECT_EQ(
      page->verifyLabel()->text(),
      QString::fromUtf8("\u26A0\uFE0E CHAIN BROKEN — an entry was edited, deleted, or reordered."));
}

TEST_F(InspectorWindowTest, AKeylessLedgerListsEntriesAndSaysThePayloadIsSealedOnDisk) {
  // Opened over the entries that SetUp recorded with a keyed ledger. Listing them and verifying
  // the chain work without that key; reading a payload does not.
  ledger = std::make_shared<EgressLedger>(workspace, crypto::Bytes{});
  open();
  auto* page = window->egressTab();
  ASSERT_EQ(page->table()->model()->rowCount(), 3);
  EXPECT_TRUE(page->verifyLabel()->text().startsWith("Chain verified"));
  window->previewSelectEgressRow(0);
  EXPECT_EQ(
      page->detail()->toPlainText(),
      QString::fromUtf8("— sealed payload on disk · it does not open with this computer's key —"));
}

TEST_F(InspectorWindowTest, WithOneSpaceMergeAndRefileAskNothing) {
  // Removed before open(), so the window's first reading of the spaces finds acme alone.
  fs::remove_all(workspace.spaceDir("beta"));
  fs::remove_all(workspace.spaceDir("gamma"));
  open();
  doubleClick(railRow(0));
  window->rail()->showMergeSheet();
  selectTableRow(window->factsTab()->table(), 0);
  // The button follows the kind of fact selected and stays enabled here. With no other space to
  // offer, the press must end without a question and without moving the fact; the same goes for
  // both ways into the merge.
  ASSERT_TRUE(button(window->factsTab(), "refileButton")->isEnabled());
  QTest::mouseClick(button(window->factsTab(), "refileButton"), Qt::LeftButton);
  EXPECT_TRUE(asker->asked.empty());
  EXPECT_EQ(store.commitments("acme").size(), 2u);
}

TEST_F(InspectorWindowTest, TheRealEditDialogSavesALongPaddedWordingTrimmed) {
  open();
  window->setAsker(std::make_shared<DialogInspectorAsker>(window.get()));
  selectTableRow(window->factsTab()->table(), 1);  // "call Ana"
  const QString wording = QString(10000, QChar('w'));
  onNextDialog([&](QWidget* dialog) {
    auto* field = dialog->findChild<QLineEdit*>("text");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->size(), QSize(320, 24));
    EXPECT_EQ(field->text(), "call Ana");
    field->setText("  " + wording + " ");
    QTest::keyClick(field, Qt::Key_Return);
  });
  // Blocks until the dialog closes, so the file can be checked right after. All 10000 letters must
  // arrive, without the two spaces before them and the one after.
  window->factsTab()->editSelected();
  EXPECT_EQ(store.commitments("acme")[1].description, wording.toStdString());
}

}  // namespace
}  // namespace lumo
