// The desktop's keys prompt (GNOME's and KDE's portal) in front of the delegate's typing
// flows. No portal runs on the X11 test display, so it alone is stood in for, behind the
// typist's desktop seam; the rest is real: the launched delegate, its flows and gate, fields
// of another process read over the accessibility bus, XTest keys once the operator allows.
#include "app/testing/AwaitTypist.hpp"
#include "kit/drafting/DraftingFlows.hpp"
#include "kit/drafting/DraftingHost.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/AppDelegate.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/x11/X11Desktop.hpp"
#include "app/testing/OnboardedServices.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/drafting/InsertLogWriter.hpp"
#include "kit/hands/AccessibilityInserter.hpp"
#include "kit/hands/GatedHands.hpp"
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/spaces/SignalsStore.hpp"

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::Probe;

// The portal's prompt: the first key asks, every key waits while it is up, and the
// answer reaches the waiters once, from the event loop. Allowed, keys go through the real
// desktop; refused, there is no key path (and a key asked from the answer finds none).
class PortalPrompt final : public DesktopAccess {
 public:
  enum class State { notAsked, asking, allowed, refused };
  explicit PortalPrompt(std::shared_ptr<DesktopAccess> real) : real_(std::move(real)) {}

  State state = State::notAsked;
  int asks = 0;

  void answer(bool allow) {
    state = allow ? State::allowed : State::refused;
    QTimer::singleShot(0, [this] {
      auto waiters = std::move(waiters_);
      waiters_.clear();
      for (auto& then : waiters) then();
    });
  }
  // The desktop closed the session: the next key asks again.
  void closeSession() { state = State::notAsked; }

  std::optional<InsertTarget> frontApp() override { return real_->frontApp(); }
  std::unique_ptr<FocusedElement> focusedElement() override { return real_->focusedElement(); }
  std::unique_ptr<FocusedElement> focusedElementOf(const InsertTarget& target) override {
    return real_->focusedElementOf(target);
  }
  FocusedLookup lookUpFocused() override { return real_->lookUpFocused(); }
  FocusedLookup lookUpFocusedOf(const InsertTarget& target) override {
    return real_->lookUpFocusedOf(target);
  }
  KeyPost readyKeys(const InsertTarget& target) override {
    return key([&] { return real_->readyKeys(target); });
  }
  KeyPost postPaste(const InsertTarget& target, const KeyGuard& stillTarget) override {
    return key([&] { return real_->postPaste(target, stillTarget); });
  }
  KeyPost postDelete(const InsertTarget& target, const KeyGuard& stillTarget) override {
    return key([&] { return real_->postDelete(target, stillTarget); });
  }
  bool pasteRefused() override { return real_->pasteRefused(); }
  bool pasteServed() override { return real_->pasteServed(); }
  UndoElsewhere lastUndoElsewhere() override { return real_->lastUndoElsewhere(); }
  std::optional<ClipboardContents> clipboard() override { return real_->clipboard(); }
  void setConcealedClipboard(const std::string& text) override {
    real_->setConcealedClipboard(text);
  }
  void setClipboard(const ClipboardContents& contents) override { real_->setClipboard(contents); }
  void settle() override { real_->settle(); }
  void whenKeysAnswered(std::function<void()> then) override {
    waiters_.push_back(std::move(then));
  }

 private:
  KeyPost key(const std::function<KeyPost()>& send) {
    switch (state) {
      case State::notAsked:
        state = State::asking;
        ++asks;
        return KeyPost::pending;
      case State::asking:
        return KeyPost::pending;
      case State::refused:
        return KeyPost::noEventSource;
      case State::allowed:
        break;
    }
    return send();
  }

  std::shared_ptr<DesktopAccess> real_;
  std::vector<std::function<void()>> waiters_;
};

const std::string kReply = " caf\u00e9 at 9, Jos\u00e9 \u2014 thanks!";

class KeysPromptWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::qtApp();
    if (!std::getenv("LUMO_TEST_DISPLAY")) GTEST_SKIP() << "needs the test display (make test)";
    for (const char* sub : {"data", "config", "runtime"}) fs::create_directories(dir_.path() / sub);
    fs::permissions(dir_.path() / "runtime", fs::perms::owner_all);
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "runtime").c_str(), 1);
  }
  void TearDown() override { delegate_.reset(); }

  AppDelegate& launch() {
    const auto ws = dir_.path() / "ws";
    AppServices services = test::onboardedServices(ws, defaults_);
    services.typistDesktop = [this] {
      prompt_ = std::make_shared<PortalPrompt>(std::make_shared<LinuxDesktopAccess>(
          std::make_shared<X11Desktop>(), DesktopEntryIndex{}));
      return prompt_;
    };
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
    delegate_->inserter();
    return *delegate_;
  }

  // A field of another application that only a paste types into, focused and in front.
  std::optional<InsertTarget> pasteOnlyField(AppDelegate& app, std::unique_ptr<Probe>& probe,
                                             const QString& title, const QString& text) {
    probe = std::make_unique<Probe>(
        QStringList{"--title", title, "--paste-only", text, "--focus-edit"});
    if (!probe->ok()) return std::nullopt;
    return probe->focusedTarget(app.inserter());
  }

  void insertReply(AppDelegate& app, const InsertTarget& target) {
    app.drafting().insertion.insertReply(kReply, "acme", "Acme Labs", target, {}, std::nullopt,
                                         false);
    ASSERT_TRUE(test::awaitTypist(app));
  }
  static int insertSuccesses(AppDelegate& app) {
    return app.actionGate().graduation(ActionLane::insert()).successes;
  }
  // What the field reads once it has read `expected` (or the wait ran out).
  static std::optional<std::string> settled(Probe& probe, const std::string& expected) {
    std::optional<std::string> text;
    (void)QTest::qWaitFor([&] { return (text = probe.fieldText()) == expected; }, 15000);
    return text;
  }

  test::TempDir dir_;
  InMemoryDefaults defaults_;
  std::unique_ptr<AppDelegate> delegate_;
  std::shared_ptr<PortalPrompt> prompt_;
};

// The reply waits on the prompt with nothing typed, the operator's own copy back on the
// clipboard and the lane's trust as it was; the yes types it. The undo's BackSpace meets a
// new prompt (the desktop closed the session) and waits the same way.
TEST_F(KeysPromptWaitTest, AnAllowedPromptTypesTheReplyAndTheUndoWaitsToo) {
  AppDelegate& app = launch();
  std::unique_ptr<Probe> probe;
  const auto target = pasteOnlyField(app, probe, "Reply to Ana", "Hi,");
  ASSERT_TRUE(target);
  QGuiApplication::clipboard()->setText("operator's copy");
  const int trust = insertSuccesses(app);

  insertReply(app, *target);
  EXPECT_EQ(prompt_->asks, 1);
  EXPECT_EQ(prompt_->state, PortalPrompt::State::asking);
  QTest::qWait(300);
  EXPECT_EQ(probe->fieldText(), "Hi,");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "operator's copy");
  EXPECT_EQ(insertSuccesses(app), trust);

  prompt_->answer(true);
  EXPECT_EQ(settled(*probe, "Hi," + kReply), "Hi," + kReply);
  ASSERT_TRUE(test::awaitTypist(app));  // the gate records once the typist's result is back
  EXPECT_EQ(insertSuccesses(app), trust + 1);
  EXPECT_EQ(prompt_->asks, 1);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->text() == "operator's copy"; }, 5000));

  prompt_->closeSession();
  app.drafting().insertion.undoInsertedReply("Hi,", kReply, *target, "acme", "Acme Labs");
  ASSERT_TRUE(test::awaitTypist(app));
  EXPECT_EQ(prompt_->asks, 2);
  QTest::qWait(300);
  EXPECT_EQ(probe->fieldText(), "Hi," + kReply);
  prompt_->answer(true);
  EXPECT_EQ(settled(*probe, "Hi,"), "Hi,");
}

// A no: nothing typed, the reply on the clipboard for the operator to paste; the undo of an
// earlier reply, refused too, leaves the field and says how to take it out.
TEST_F(KeysPromptWaitTest, ARefusedPromptTypesNothingAndCopiesTheReply) {
  AppDelegate& app = launch();
  std::unique_ptr<Probe> probe;
  const auto target = pasteOnlyField(app, probe, "Reply to Ana", "Hi,");
  ASSERT_TRUE(target);
  insertReply(app, *target);
  ASSERT_EQ(prompt_->state, PortalPrompt::State::asking);
  prompt_->answer(false);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->text().toStdString() == kReply; }, 10000));
  QTest::qWait(300);
  EXPECT_EQ(probe->fieldText(), "Hi,");
  EXPECT_EQ(prompt_->asks, 1);

  // The operator pasted it by hand; the undo finds no key path either.
  ASSERT_EQ(Probe::xdotool({"key", "--clearmodifiers", "ctrl+v"}), 0);
  ASSERT_EQ(settled(*probe, "Hi," + kReply), "Hi," + kReply);
  app.drafting().insertion.undoInsertedReply("Hi,", kReply, *target, "acme", "Acme Labs");
  ASSERT_TRUE(test::awaitTypist(app));
  QTest::qWait(300);
  EXPECT_EQ(probe->fieldText(), "Hi," + kReply);
  const auto activity = app.island()->handActivity().history().back();
  EXPECT_EQ(activity.phrase, "couldn't undo the insert for Acme Labs");
}

// The operator went to another window while the prompt was up, then allowed it: the flow
// runs again, finds another window in front, and types nothing anywhere; the reply is
// copied instead.
TEST_F(KeysPromptWaitTest, FocusMovedDuringTheWaitTypesNothingAnywhere) {
  AppDelegate& app = launch();
  Probe other({"--title", "Scratch", "--edit", "notes", "--focus-edit"});
  ASSERT_TRUE(other.ok());
  std::unique_ptr<Probe> probe;
  const auto target = pasteOnlyField(app, probe, "Reply to Ana", "Hi,");
  ASSERT_TRUE(target);
  const int trust = insertSuccesses(app);
  insertReply(app, *target);
  ASSERT_EQ(prompt_->state, PortalPrompt::State::asking);

  ASSERT_TRUE(other.focusedTarget(app.inserter()));
  prompt_->answer(true);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->text().toStdString() == kReply; }, 10000));
  QTest::qWait(500);
  EXPECT_EQ(probe->fieldText(), "Hi,");
  EXPECT_EQ(other.fieldText(), "notes");
  // Declined, not failed: the lane keeps its trust.
  EXPECT_EQ(insertSuccesses(app), trust);
}

// "Draft into this field" drafts once and waits on the prompt to type, then types the
// follow-up and logs one line.
TEST_F(KeysPromptWaitTest, DraftIntoThisFieldWaitsForTheAnswer) {
  AppDelegate& app = launch();
  std::unique_ptr<Probe> probe;
  const auto target = pasteOnlyField(app, probe, "Acme renewal thread", "");
  ASSERT_TRUE(target);
  app.draftIntoField();
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompt_->asks == 1; }, 20000));
  QTest::qWait(300);
  EXPECT_EQ(probe->fieldText(), "");
  const auto log = InsertLogWriter::path(app.workspace());
  EXPECT_EQ(readFile(log).value_or("").find('\n'), std::string::npos);

  prompt_->answer(true);
  std::optional<std::string> text;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        text = probe->fieldText();
        return text && text->find("renewal quote") != std::string::npos;
      },
      15000))
      << text.value_or("(no answer)");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return readFile(log).value_or("").find('\n') != std::string::npos; }, 10000));
  const auto lines = readFile(log).value_or("");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_EQ(prompt_->asks, 1);
}

}  // namespace
}  // namespace lumo
