// Drafting inside the launched delegate on the test display: a reply is reviewed, typed
// into a real field of the window probe through the accessibility bus, read back and
// undone; the openers reach a recorder program through test desktop entries.
#include "kit/base/Time.hpp"
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/DraftingHost.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QThread>

#include <cstdlib>
#include <fstream>

#include "app/AppDelegate.hpp"
#include "app/cards/BriefRow.hpp"
#include "app/cards/DayCardPresenter.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/InterstitialCard.hpp"
#include "app/drafting/DraftReviewCard.hpp"
#include "app/drafting/InsertUndoCard.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/PillButton.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/drafting/InsertLogWriter.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/spaces/SignalsStore.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::Probe;

template <class Card>
Card* shown(const char* name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == name && w->isVisible()) return dynamic_cast<Card*>(w);
  return nullptr;
}

// A reply whose link the grounding flags, so it waits on its review card.
const std::string kFlaggedDraft = " the renewal quote is at https://pay.example.net/q now.";

class AppDelegateDraftingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    // GIO and the hold file read these on first use: set before anything launches.
    const auto data = dir_.path() / "data";
    fs::create_directories(data / "applications");
    fs::create_directories(dir_.path() / "config");
    fs::create_directories(dir_.path() / "runtime");
    const auto recorder = dir_.path() / "recorder.sh";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '"
                            << (dir_.path() / "argv.txt").string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(data / "applications" / "lumo-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Lumo Recorder\nExec=" << recorder.string()
        << " %f\nMimeType=text/markdown;text/calendar;\n";
    std::ofstream(dir_.path() / "config" / "mimeapps.list")
        << "[Default Applications]\ntext/markdown=lumo-recorder.desktop\ntext/calendar=lumo-"
           "recorder.desktop\n";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    fs::permissions(dir_.path() / "runtime", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "runtime").c_str(), 1);
  }
  void TearDown() override { delegate_.reset(); }

  AppDelegate& launch() {
    const auto ws = dir_.path() / "ws";
    AppServices services = test::onboardedServices(ws, defaults_);
    Workspace workspace(ws);
    workspace.ensureSpace("acme", "Acme Labs", "client", CloudPolicy::redacted);
    StoredCommitment c;
    c.description = "reply to Ana about the renewal quote";
    c.direction = "i_owe";
    c.sourceFile = "notes.md";
    FileMemoryStore(workspace).replaceCommitments("acme", {c});
    SpaceSignals s;
    s.spaceID = "acme";
    s.people = {"Ana"};
    s.titleSubstrings = {"acme"};
    s.weight = 2;
    SignalsStore(workspace).save(s);
    delegate_ = std::make_unique<AppDelegate>(services);
    delegate_->applicationDidFinishLaunching();
    return *delegate_;
  }
  BriefItem item(const std::string& description) const {
    BriefItem i;
    i.space = "acme";
    i.description = description;
    i.company = "Acme Labs";
    return i;
  }
  std::optional<InsertTarget> focused(AppDelegate& app, const Probe& probe, bool secure = false) {
    return probe.focusedTarget(app.inserter(), secure);
  }
  std::string recorded() {
    std::string out;
    const bool written = QTest::qWaitFor(
        [&] {
          out = readFile(dir_.path() / "argv.txt").value_or("");
          return !out.empty();
        },
        20000);
    return written ? out : std::string();
  }

  // Acts on Ana's row with the flagged reply cached; true once its review card is up.
  bool reviewFlaggedReply(AppDelegate& app) {
    app.island()->dayCard()->draftCache["acme"] = kFlaggedDraft;
    app.actOnBrief(item("reply to Ana about the renewal quote"));
    return QTest::qWaitFor([] { return shown<DraftReviewCard>("draftReviewCard"); }, 5000);
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<AppDelegate> delegate_;
};

TEST_F(AppDelegateDraftingTest, AFlaggedReplyIsReviewedTypedReadBackAndUndone) {
  AppDelegate& app = launch();
  Probe probe({"--title", "Reply to Ana", "--edit", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focused(app, probe));
  const std::string draft = kFlaggedDraft;
  ASSERT_TRUE(reviewFlaggedReply(app));
  EXPECT_FALSE(shown<DraftReviewCard>("draftReviewCard")->model().notes().empty());

  // Return types it: the captured window gets the focus back and the field the text.
  app.island()->presenter().routeKey(KeyPress::returnKey());
  std::optional<std::string> text;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        text = app.inserter().focusedFieldText();
        return text && text->find("pay.example.net") != std::string::npos;
      },
      10000))
      << text.value_or("(unreadable)");
  EXPECT_EQ(*text, "Hi," + draft);

  ASSERT_TRUE(QTest::qWaitFor([] { return shown<InsertUndoCard>("insertUndoCard"); }, 5000));
  QTest::mouseClick(shown<InsertUndoCard>("insertUndoCard")->undoButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.inserter().focusedFieldText() == "Hi,"; }, 10000));
}

// The operator reads the review card for a while before pressing Return on the real
// keyboard: the card holds the keyboard all that time, and the undo afterwards still finds
// the field as it was before the reply.
TEST_F(AppDelegateDraftingTest, UndoWorksAfterTheReviewCardHeldTheKeyboard) {
  AppDelegate& app = launch();
  Probe probe({"--title", "Reply to Ana", "--edit", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focused(app, probe));
  const std::string draft = kFlaggedDraft;
  ASSERT_TRUE(reviewFlaggedReply(app));
  const auto cardHoldsKeyboard = [] {
    const auto* card = shown<DraftReviewCard>("draftReviewCard");
    return card && card->window()->isActiveWindow();
  };
  ASSERT_TRUE(QTest::qWaitFor(cardHoldsKeyboard, 10000));
  QTest::qWait(1200);  // the operator reads the flagged bits
  ASSERT_TRUE(cardHoldsKeyboard());
  ASSERT_EQ(Probe::xdotool({"key", "Return"}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe.fieldText() == "Hi," + draft; }, 10000))
      << probe.fieldText().value_or("(no answer)");

  ASSERT_TRUE(QTest::qWaitFor([] { return shown<InsertUndoCard>("insertUndoCard"); }, 5000));
  QTest::mouseClick(shown<InsertUndoCard>("insertUndoCard")->undoButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe.fieldText() == "Hi,"; }, 10000))
      << probe.fieldText().value_or("(no answer)");
}

// The act button of the day-card row for `description`, once the card shows it.
QWidget* actButton(const std::string& description) {
  auto* card = shown<HudCard>("dayCard");
  if (!card) return nullptr;
  for (auto* row : card->findChildren<BriefRow*>()) {
    const auto& item = card->model().rows()[row->index()].item;
    if (item.description == description && row->isVisible())
      return row->control(QString::fromStdString(item.actText()));
  }
  return nullptr;
}

// A real pointer click at the row's act button on the screen, as the operator presses it.
// The pointer rests on the button first: a row may lay itself out again under it. No
// --sync: xdotool's sync waits for the pointer to leave where it is, and a pointer already
// on the button waits out its 15 s bound; the server has moved it once xdotool returns.
bool pressAct(const std::string& description) {
  const auto pointAt = [&] {
    QWidget* act = actButton(description);
    return act ? act->mapToGlobal(act->rect().center()) : QPoint();
  };
  if (pointAt().isNull()) return false;
  if (Probe::xdotool(
          {"mousemove", QString::number(pointAt().x()), QString::number(pointAt().y())}) != 0)
    return false;
  QTest::qWait(300);
  return Probe::xdotool({"mousemove", QString::number(pointAt().x()),
                         QString::number(pointAt().y()), "click", "1"}) == 0;
}

// The day card's act button is pressed in Lumo's own drawer: the reply goes to the window
// the operator left for the drawer, and when that window has gone it is copied instead.
TEST_F(AppDelegateDraftingTest, ADayCardRowTypesIntoTheWindowTheDrawerTookTheKeyboardFrom) {
  AppDelegate& app = launch();
  const std::string description = "reply to Ana about the renewal quote";
  const std::string draft = " thanks, the renewal quote is attached.";
  const auto drawerHoldsKeyboard = [&] {
    return QGuiApplication::focusWindow() != nullptr && actButton(description);
  };
  for (const bool windowGone : {false, true}) {
    auto probe = std::make_unique<Probe>(
        QStringList{"--title", "Reply to Ana", "--edit", "Hi,", "--focus-edit"});
    ASSERT_TRUE(probe->ok());
    ASSERT_TRUE(focused(app, *probe)) << windowGone;
    QGuiApplication::clipboard()->clear();
    app.island()->dayCard()->draftCache["acme"] = draft;
    app.island()->dayCard()->presentDay(90, std::nullopt, DayCardMode::plan, true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app.island()->dayCard()->plansRunning() == 0; }, 15000));
    // The operator moves through the rows with the keys: the drawer takes the keyboard.
    app.island()->drawer().takeKeyboard();
    ASSERT_TRUE(QTest::qWaitFor(drawerHoldsKeyboard, 15000)) << windowGone;
    if (windowGone) probe.reset();
    ASSERT_TRUE(pressAct(description)) << windowGone;
    if (windowGone) {
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return QGuiApplication::clipboard()->text().toStdString() == draft; }, 10000));
      // The notice that says the reply was copied ranks below the day card the person holds:
      // it waits behind it, and the person reads it once they close the card with Esc.
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return app.island()->presenter().waitingCount() == 1; }, 5000))
          << "the copied reply's notice was not kept";
      EXPECT_FALSE(app.island()->presenter().lastText().has_value());
      ASSERT_TRUE(QTest::qWaitFor(drawerHoldsKeyboard, 5000));
      ASSERT_EQ(Probe::xdotool({"key", "Escape"}), 0);
      const auto told = [&] {
        const auto& text = app.island()->presenter().lastText();
        return text && text->find("copied") != std::string::npos &&
               app.island()->drawer().hostedCard() != nullptr;
      };
      const bool shown = QTest::qWaitFor(told, 5000);
      std::printf("lumo \u27eb the day card's row copied the reply, its window gone: %s\n",
                  shown ? "the person is told once the card goes" : "no notice");
      EXPECT_TRUE(shown) << app.island()->presenter().lastText().value_or("(no notice)");
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return probe->fieldText() == "Hi," + draft; }, 10000))
          << probe->fieldText().value_or("(no answer)");
      // The answer to the press: what was typed, and its undo, over the card that was pressed.
      ASSERT_TRUE(QTest::qWaitFor([] { return shown<InsertUndoCard>("insertUndoCard"); }, 5000))
          << "no undo after the day card's row typed the reply";
      QTest::mouseClick(shown<InsertUndoCard>("insertUndoCard")->undoButton(), Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return probe->fieldText() == "Hi,"; }, 10000))
          << probe->fieldText().value_or("(no answer)");
    }
    app.island()->presenter().hide();
  }
}

// A card's field is the one its own summon found: a card dismissed from the field's window,
// then one summoned from a window Lumo cannot type into (here one of its own), has no field,
// and the reply is copied; the earlier card's field is left as it was.
TEST_F(AppDelegateDraftingTest, ADismissedCardsFieldIsNotTheNextCardsField) {
  AppDelegate& app = launch();
  const std::string description = "reply to Ana about the renewal quote";
  const std::string draft = " thanks, the renewal quote is attached.";
  const auto drawerHoldsKeyboard = [&] {
    return QGuiApplication::focusWindow() == app.island()->drawer().panel().windowHandle() &&
           actButton(description);
  };
  const auto summon = [&] {
    app.island()->dayCard()->presentDay(90, std::nullopt, DayCardMode::plan, true);
    if (!QTest::qWaitFor([&] { return app.island()->dayCard()->plansRunning() == 0; }, 15000))
      return false;
    app.island()->drawer().takeKeyboard();
    return QTest::qWaitFor(drawerHoldsKeyboard, 15000);
  };
  Probe probe({"--title", "Reply to Ana", "--edit", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focused(app, probe));
  app.island()->dayCard()->draftCache["acme"] = draft;
  ASSERT_TRUE(summon());
  app.island()->presenter().hide();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !actButton(description); }, 10000));

  QWidget elsewhere;
  elsewhere.setWindowTitle("Lumo notes");
  elsewhere.resize(320, 200);
  elsewhere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
  ASSERT_EQ(Probe::xdotool({"windowactivate", "--sync", QString::number(elsewhere.winId())}), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return elsewhere.isActiveWindow(); }, 10000));
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(summon());
  ASSERT_TRUE(pressAct(description));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return QGuiApplication::clipboard()->text().toStdString() == draft; }, 10000))
      << "the reply was not copied";
  QTest::qWait(1000);
  EXPECT_EQ(probe.fieldText(), "Hi,") << "the earlier card's field got the reply";
  app.island()->presenter().hide();
}

TEST_F(AppDelegateDraftingTest, APasswordFieldGetsNothingAndTheClipboardTheReply) {
  AppDelegate& app = launch();
  Probe probe({"--title", "Sign in", "--password", "hunter22", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = focused(app, probe, true);
  ASSERT_TRUE(target);
  app.drafting().insertion.insertReply("Hi Ana, thanks.", "acme", "Acme Labs", target, {},
                                       std::nullopt, false);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hi Ana, thanks.");
  EXPECT_FALSE(shown<InsertUndoCard>("insertUndoCard"));
}

TEST_F(AppDelegateDraftingTest, DraftIntoThisFieldTypesAndLogsOneLine) {
  AppDelegate& app = launch();
  Probe probe({"--title", "Acme renewal thread", "--edit", "", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focused(app, probe));
  app.draftIntoField();
  const auto log = InsertLogWriter::path(app.workspace());
  // The log may exist empty from launch: wait for the line.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return readFile(log).value_or("").find('\n') != std::string::npos; }, 20000));
  const auto lines = readFile(log).value_or("");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_NE(lines.find("\tacme\t"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\tlocal\t"), std::string::npos) << lines;
  const auto text = app.inserter().focusedFieldText();
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("renewal quote"), std::string::npos) << *text;
}

TEST_F(AppDelegateDraftingTest, HoldsAndScaffoldsReachTheCalendarAndTheEditor) {
  AppDelegate& app = launch();
  app.actOnBrief(item("schedule a call with the Acme board"));
  const auto hold = recorded();
  EXPECT_TRUE(hold.starts_with((dir_.path() / "runtime" / "lumo" / "lumo-block-").string()))
      << hold;
  fs::remove(dir_.path() / "argv.txt");
  app.actOnBrief(item("prepare the quarterly report"));
  const auto scaffold = recorded();
  EXPECT_TRUE(scaffold.starts_with(app.workspace().scratchDir().string())) << scaffold;
}

TEST_F(AppDelegateDraftingTest, TheWhisperCardsReturnFiresItsButton) {
  AppDelegate& app = launch();
  SwapPayload swap =
      SwapComposer{app.workspace(), std::make_shared<FileMemoryStore>(app.workspace())}.assemble(
          "acme", 6, localDayKey(std::chrono::system_clock::now()));
  app.presentWhisper(swap, 0.8, true);
  // The card shows once the ledgers are known: at once when the worker's read holds them.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return dynamic_cast<InterstitialCard*>(app.island()->drawer().hostedCard()) != nullptr;
      },
      5000));
  ASSERT_TRUE(app.whisperMenuTitle());
  EXPECT_EQ(*app.whisperMenuTitle(), "Reopen last whisper \u2014 Acme Labs");
  app.island()->dayCard()->draftCache["acme"] = "Ana, following up on the renewal quote.";
  const auto before = app.island()->handActivity().history().size();
  app.island()->presenter().routeKey(KeyPress::returnKey());
  // The button drafts the reply: its activity starts at once.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return app.island()->handActivity().history().size() > before; }, 5000));
  EXPECT_TRUE(app.island()->handActivity().history().at(before).id.starts_with("draft-acme-"));
}

}  // namespace
}  // namespace lumo
