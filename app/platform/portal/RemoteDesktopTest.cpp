// Keys through the RemoteDesktop portal of a real GNOME Shell: the prompt answered through
// its real dialog, the keys read back from inside native windows of other processes.
#include "app/platform/portal/RemoteDesktop.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/inserter/XcbClipboardWatch.hpp"
#include "app/platform/portal/test/GnomePrompt.hpp"
#include "app/platform/portal/test/StoppedShell.hpp"
#include "app/platform/reach/DesktopProbe.hpp"
#include "app/platform/session/DesktopWindows.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/SlowPasteRow.hpp"
#include "kit/base/Text.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace lumo {
namespace {

using test::GnomeDesktop;
using test::Probe;
using test::PromptAnswer;
using Key = RemoteDesktop::Key;
using Open = RemoteDesktop::Open;
using Restore = AccessibilityInserter::RestoreOutcome;

constexpr int kWait = 60000;  // generous: a loaded machine starts toolkits slowly

// The portal's dialog on GNOME 43, answered as the operator does.
const QString kDialog = "Remote desktop";
PromptAnswer allow() { return PromptAnswer(kDialog, {"Allow remote interaction"}, "Share"); }
PromptAnswer refuse() { return PromptAnswer(kDialog, {}, "Cancel"); }

DesktopSession gnomeSession() {
  return DesktopSession::fromValues("wayland", GnomeDesktop::socket(), "GNOME", "");
}

// Whether the portal took keys sent through `keys`, its replies waited for in the event
// loop as the typist waits for them.
bool taken(RemoteDesktop& keys, const RemoteDesktop::Sending& sending) {
  (void)QTest::qWaitFor([&] { return sending.done(); }, 10000);
  return keys.record(sending) == RemoteDesktop::Reply::taken;
}

std::string hex(const std::optional<std::string>& text) {
  return text ? QByteArray::fromStdString(*text).toHex().toStdString() : "(no answer)";
}

// The desktop's windows, read as the real ones, with a hook on one thread's next read of
// the front: the typist reads it just before each step of its keys, so a test can act at a
// step no callback of its own reaches (with Control held, before the field's focus is
// asked).
class FrontReadHook final : public DesktopWindows {
 public:
  explicit FrontReadHook(std::shared_ptr<DesktopWindows> real) : real_(std::move(real)) {}

  // `then` runs once, on the calling thread, at its next read of the front.
  void atNextFrontRead(std::function<void()> then) {
    const std::lock_guard lock(mutex_);
    thread_ = std::this_thread::get_id();
    then_ = std::move(then);
  }

  bool isConnected() const override { return real_->isConnected(); }
  std::optional<DesktopWindowId> activeWindow() const override { return real_->activeWindow(); }
  DesktopWindow describe(DesktopWindowId window) const override { return real_->describe(window); }
  std::optional<DesktopWindow> front() const override {
    std::function<void()> then;
    {
      const std::lock_guard lock(mutex_);
      if (then_ && std::this_thread::get_id() == thread_) then = std::exchange(then_, nullptr);
    }
    if (then) then();
    return real_->front();
  }
  std::optional<std::vector<std::string>> onScreenTitles() const override {
    return real_->onScreenTitles();
  }
  std::vector<DesktopWindow> clientWindows() const override { return real_->clientWindows(); }
  std::optional<int> windowPid(DesktopWindowId window) const override {
    return real_->windowPid(window);
  }
  bool activateProcess(int pid) const override { return real_->activateProcess(pid); }

 private:
  std::shared_ptr<DesktopWindows> real_;
  mutable std::mutex mutex_;
  mutable std::thread::id thread_;
  mutable std::function<void()> then_;
};

struct RemoteDesktopTest : test::GnomePromptTest {
  void SetUp() override {
    GnomePromptTest::SetUp();
    if (!ready()) return;
    windows = openDesktopWindows(gnomeSession());
    access = std::make_shared<LinuxDesktopAccess>(windows, DesktopEntryIndex{}, gnomeSession());
    inserter = std::make_shared<AccessibilityInserter>(access);
  }

  // Brings `probe`'s window forward as a person does (Alt+Tab) until the desktop shows it
  // in front with its field focused.
  std::optional<InsertTarget> focusedTarget(const Probe& probe) {
    std::optional<InsertTarget> found;
    const QDeadlineTimer deadline(kWait);
    while (!found && !deadline.hasExpired()) {
      const bool front = QTest::qWaitFor(
          [&] {
            const auto target = inserter->currentTarget();
            if (probe.captured(target, *inserter)) found = target;
            return found.has_value();
          },
          1000);
      if (!front) keys->switchWindow();
    }
    return found;
  }

  // Like focusedTarget, while the portal's dialog is up: it holds the front, so the window
  // is one Alt+Tab away or two (past the window the dialog came over).
  std::optional<InsertTarget> focusedPastTheDialog(const Probe& probe) {
    std::optional<InsertTarget> found;
    const auto seen = [&] {
      const auto target = inserter->currentTarget();
      if (probe.captured(target, *inserter)) found = target;
      return found.has_value();
    };
    constexpr uint altL = 0xffe9, tab = 0xff09;
    const QDeadlineTimer deadline(kWait);
    for (int tabs = 1; !found && !deadline.hasExpired(); tabs = 3 - tabs) {
      if (QTest::qWaitFor(seen, 1000)) break;
      keys->key(altL, true);
      for (int i = 0; i < tabs; ++i) {
        QTest::qWait(100);
        keys->tap(tab);
      }
      QTest::qWait(300);
      keys->key(altL, false);
    }
    return found;
  }

  // Asks for the keys and lets the event loop run until the ask ends.
  static Open ask(RemoteDesktop& keys) {
    const Open opened = keys.open();
    if (opened != Open::pending) return opened;
    (void)QTest::qWaitFor([&] { return !keys.asking(); }, 200000);
    return keys.lastAnswer();
  }

  // What a typing flow meets at a paste while the desktop asks for keys: the insert waits
  // (nothing typed), and runs again from the top once the answer is passed on.
  struct AfterPrompt {
    std::optional<InsertOutcome> outcome;
    std::optional<InsertError> error;
  };
  AfterPrompt insertAfterPrompt(const std::string& reply, const InsertTarget& target) {
    AfterPrompt after;
    const auto first = onTypist([&] { return inserter->insert(reply, target); });
    EXPECT_EQ(first, InsertOutcome::blocked(AccessibilityInserter::keysPending));
    if (!AccessibilityInserter::waitingForKeys(first)) {
      after.outcome = first;
      return after;
    }
    // As the app's flows do: the answer starts the insert again on the typist.
    bool heard = false;
    inserter->whenKeysAnswered([&] { heard = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard; }, 200000)) << "no answer was passed on";
    try {
      after.outcome = onTypist([&] { return inserter->insert(reply, target); });
    } catch (const InsertError& e) {
      after.error = e;
    }
    return after;
  }

  // `call` on a worker of its own while this thread runs its event loop, as the app's typist
  // runs the inserter: the clipboard a paste reads is served from here meanwhile. An
  // InsertError comes back as thrown.
  template <class Call>
  static auto onTypist(Call call) -> std::invoke_result_t<Call&> {
    std::optional<std::invoke_result_t<Call&>> result;
    std::optional<InsertError> error;
    QEventLoop loop;
    std::thread typist([&] {
      try {
        result.emplace(call());
      } catch (const InsertError& e) {
        error = e;
      }
      QMetaObject::invokeMethod(
          &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    typist.join();
    if (error) throw *error;
    return std::move(*result);
  }

  // Waits for `probe`'s field to read `expected`; the last text read otherwise.
  static std::optional<std::string> awaitText(Probe& probe, const std::string& expected) {
    std::optional<std::string> text;
    QTest::qWaitFor([&] { return (text = probe.fieldText()) == expected; }, kWait);
    return text;
  }

  // The session the operator allowed types: Return, through the session's keyboard, lands
  // in the field that had "notes" once its window is back in front.
  void returnLands(RemoteDesktop& keys, Probe& probe) {
    ASSERT_TRUE(focusedTarget(probe));
    ASSERT_TRUE(taken(keys, keys.announce())) << keys.error();
    QTest::qWait(1000);
    ASSERT_TRUE(taken(keys, keys.press(Key::returnKey))) << keys.error();
    EXPECT_EQ(hex(awaitText(probe, "notes\n")), hex("notes\n"));
  }

  // Like focusedTarget, until the read names the focused field itself (a read on a desktop
  // just started may miss it).
  std::optional<InsertTarget> fieldTarget(const Probe& probe) {
    std::optional<InsertTarget> target;
    const QDeadlineTimer deadline(kWait);
    while (!((target = focusedTarget(probe)) && target->element) && !deadline.hasExpired())
      QTest::qWait(100);
    return target && target->element ? target : std::nullopt;
  }

  // The operator allows the keys once, for the session: a paste into a plain form.
  void allowKeysOnce() {
    Probe form({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
    ASSERT_TRUE(form.ok());
    const auto target = focusedTarget(form);
    ASSERT_TRUE(target);
    auto answer = allow();
    const auto after = insertAfterPrompt(" thanks", *target);
    ASSERT_TRUE(after.outcome && after.outcome->as<InsertOutcome::Inserted>())
        << (after.error ? after.error->what() : "");
  }

  // The person's own Control+V.
  void personPastes() {
    constexpr uint controlL = 0xffe3, v = 0x76;
    keys->key(controlL, true);
    keys->tap(v);
    keys->key(controlL, false);
  }

  // Whether an insert did not type `reply`; then it is left on the clipboard, as the app
  // leaves it. `told`, when given, gets what the insert said.
  bool notTypedAndLeftToPaste(const std::string& reply, const InsertTarget& target,
                              std::string* told = nullptr) {
    bool inserted = false;
    std::string said;
    try {
      const auto outcome = onTypist([&] { return inserter->insert(reply, target); });
      inserted = outcome.as<InsertOutcome::Inserted>() != nullptr;
      said = outcome.as<InsertOutcome::NoField>()   ? outcome.as<InsertOutcome::NoField>()->reason
             : outcome.as<InsertOutcome::Blocked>() ? outcome.as<InsertOutcome::Blocked>()->reason
                                                    : "typed";
    } catch (const InsertError& e) {
      said = e.what();
    }
    if (told) *told = said;
    if (!inserted) ClipboardHygiene::write(reply, std::nullopt, gnomeSession());
    return !inserted;
  }

  std::shared_ptr<DesktopWindows> windows;
  std::shared_ptr<LinuxDesktopAccess> access;
  std::shared_ptr<AccessibilityInserter> inserter;
};

// Return and Tab reach a native GTK window once the operator allowed the keyboard, and
// BackSpaces take exactly them back; the session stays, so no second prompt comes.
TEST_F(RemoteDesktopTest, KeysReachANativeWindowOnceTheOperatorAllowsThem) {
  EXPECT_EQ(RemoteDesktop::offersKeyboard(), std::optional<bool>(true));
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focusedTarget(probe));

  RemoteDesktop keys;
  {
    auto answer = allow();
    ASSERT_EQ(ask(keys), Open::ready) << keys.error();
    EXPECT_TRUE(answer.answered());
  }
  ASSERT_TRUE(focusedTarget(probe));  // the prompt had the focus meanwhile
  // As the typist does after a prompt: the window meets the session's keyboard first.
  ASSERT_TRUE(taken(keys, keys.announce())) << keys.error();
  QTest::qWait(1000);
  ASSERT_TRUE(taken(keys, keys.press(Key::returnKey))) << keys.error();
  ASSERT_TRUE(taken(keys, keys.press(Key::tab))) << keys.error();
  EXPECT_EQ(hex(awaitText(probe, "notes\n\t")), hex("notes\n\t"));

  EXPECT_EQ(keys.open(), Open::ready);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(taken(keys, keys.press(Key::backSpace))) << keys.error();
  EXPECT_EQ(hex(awaitText(probe, "notes")), hex("notes"));
}

// A portal that stops answering holds no one: a key returns to its caller at once, its
// calls end at their bound (not the portal's 30 s per call), and the outcome says only what
// is known: unanswered, the session kept. The stalled portal works through its queue once
// it runs again, and the key lands then.
TEST_F(RemoteDesktopTest, AStalledPortalHoldsNoCallerAndItsKeysEndAtTheirBound) {
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focusedTarget(probe));
  RemoteDesktop keys;
  {
    auto answer = allow();
    ASSERT_EQ(ask(keys), Open::ready) << keys.error();
  }
  ASSERT_TRUE(focusedTarget(probe));
  ASSERT_TRUE(taken(keys, keys.announce())) << keys.error();
  QTest::qWait(1000);

  const QDBusReply<uint> portal =
      QDBusConnection::sessionBus().interface()->servicePid("org.freedesktop.portal.Desktop");
  ASSERT_TRUE(portal.isValid());
  const pid_t stalled = pid_t(portal.value());
  struct Resume {
    pid_t pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{stalled};
  ASSERT_EQ(::kill(stalled, SIGSTOP), 0);

  const auto sending = keys.press(Key::returnKey);
  EXPECT_FALSE(sending.done()) << "the key waited for the portal's replies";
  QElapsedTimer waited;
  waited.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sending.done(); }, 60000)) << "a key call never ended";
  // Two calls, Return pressed then released, each sent once the one before it ended.
  EXPECT_LT(waited.elapsed(), 2 * std::chrono::milliseconds(RemoteDesktop::kKeyWait).count() + 5000)
      << "a key call outlived its bound";
  EXPECT_EQ(keys.record(sending), RemoteDesktop::Reply::unanswered);
  EXPECT_TRUE(text::contains(keys.error(), "did not answer")) << keys.error();
  EXPECT_TRUE(keys.isOpen()) << "an unanswered key dropped the session";

  ASSERT_EQ(::kill(stalled, SIGCONT), 0);
  EXPECT_EQ(hex(awaitText(probe, "notes\n")), hex("notes\n"));
}

// The portal's desktop back-end holds the session. When that process goes (on GNOME 43 it
// now and then ends as its dialog closes), the portal still takes keys without an error and
// they reach no window: the key is refused instead, saying why. Nothing went into that
// session, so the next open() asks once more (the prompt comes again and askingAgain says
// so). Lost again before any key, the ask ends without keys rather than prompting in a loop;
// a later key asks afresh, and its keys land.
TEST_F(RemoteDesktopTest, NoKeyGoesOnceTheBackEndHoldingTheSessionWent) {
  const QString backend = RemoteDesktop::desktopBackend();
  ASSERT_FALSE(backend.isEmpty()) << "the test desktop names no portal back-end";
  const auto holder = [&]() -> std::optional<pid_t> {
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(backend);
    return pid.isValid() ? std::optional<pid_t>(pid_t(pid.value())) : std::nullopt;
  };
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focusedTarget(probe));
  RemoteDesktop keys;
  int askedAgain = 0;
  QObject::connect(&keys, &RemoteDesktop::askingAgain, [&] { ++askedAgain; });
  // Allowed, then the back-end goes: no key goes into the session it held.
  const auto allowedThenGone = [&] {
    {
      auto answer = allow();
      ASSERT_EQ(ask(keys), Open::ready) << keys.error();
    }
    ASSERT_TRUE(taken(keys, keys.announce())) << keys.error();
    const auto pid = holder();
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder() != pid; }, kWait));
    EXPECT_FALSE(taken(keys, keys.press(Key::returnKey)))
        << "a key went into a session nobody holds";
    EXPECT_TRUE(text::contains(keys.error(), "back-end went away")) << keys.error();
    EXPECT_FALSE(keys.isOpen());
    EXPECT_FALSE(taken(keys, keys.announce()));
    EXPECT_TRUE(keys.lostBeforeKeys());
  };

  allowedThenGone();
  if (HasFatalFailure()) return;
  EXPECT_EQ(askedAgain, 0);
  // Asked once more, and lost again before a key: no third prompt from this loss.
  allowedThenGone();
  if (HasFatalFailure()) return;
  EXPECT_EQ(askedAgain, 1);
  EXPECT_EQ(keys.open(), Open::unavailable) << keys.error();
  EXPECT_TRUE(text::contains(keys.error(), "went away again")) << keys.error();
  EXPECT_FALSE(keys.asking());

  // A later key asks afresh; its keys land, each once.
  {
    auto answer = allow();
    ASSERT_EQ(ask(keys), Open::ready) << keys.error();
  }
  EXPECT_EQ(askedAgain, 1);
  returnLands(keys, probe);
}

// The back-end may end as its dialog closes, after the operator allowed: the session made
// for that prompt is gone before Start's answer comes. The same ask then asks for a new
// session (a second prompt, with askingAgain) instead of ending without keys, and that
// session's keys land. The back-end is stood in for by a bus name this test hands from one
// connection to another while the first dialog is up (each serves the interface's name).
TEST_F(RemoteDesktopTest, AnAskWhoseSessionWentWithItsDialogAsksOnceMore) {
  const QString holderName = QStringLiteral("org.lumo.test.KeysHolder");
  const QString address = QString::fromStdString(GnomeDesktop::bus());
  QDBusConnection first = QDBusConnection::connectToBus(address, "lumo-keys-holder-1");
  QDBusConnection second = QDBusConnection::connectToBus(address, "lumo-keys-holder-2");
  QObject served;
  for (QDBusConnection* holder : {&first, &second})
    ASSERT_TRUE(holder->registerObject("/org/freedesktop/portal/desktop",
                                       "org.freedesktop.impl.portal.RemoteDesktop", &served));
  ASSERT_TRUE(first.registerService(holderName));
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focusedTarget(probe));

  RemoteDesktop keys(QDBusConnection::sessionBus(), std::chrono::minutes(2), holderName);
  int askedAgain = 0;
  QObject::connect(&keys, &RemoteDesktop::askingAgain, [&] { ++askedAgain; });
  {
    PromptAnswer watch(kDialog, {}, "Share", 0);
    ASSERT_EQ(keys.open(), Open::pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seen(); }, kWait)) << "no prompt came";
  }
  // The session's holder goes while its dialog is up.
  ASSERT_TRUE(first.unregisterService(holderName));
  ASSERT_TRUE(second.registerService(holderName));
  {
    PromptAnswer answer(kDialog, {"Allow remote interaction"}, "Share", 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keys.asking(); }, 200000));
    EXPECT_EQ(answer.answers(), 2);
  }
  ASSERT_EQ(keys.lastAnswer(), Open::ready) << keys.error();
  EXPECT_EQ(askedAgain, 1);
  returnLands(keys, probe);
  second.unregisterService(holderName);
  QDBusConnection::disconnectFromBus("lumo-keys-holder-1");
  QDBusConnection::disconnectFromBus("lumo-keys-holder-2");
}

// GNOME 43's back-end now and then crashes as its dialog closes: the portal then answers
// Start with "ended". That session is gone before any key, so the same ask asks once more
// (a second prompt, after the bus has started a new back-end), and its keys land.
TEST_F(RemoteDesktopTest, ABackEndThatEndsWithItsDialogUpIsAskedOnceMore) {
  const QString backend = RemoteDesktop::desktopBackend();
  ASSERT_FALSE(backend.isEmpty()) << "the test desktop names no portal back-end";
  Probe probe({"--title", "Portal keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  ASSERT_TRUE(focusedTarget(probe));

  RemoteDesktop keys;
  int askedAgain = 0;
  QObject::connect(&keys, &RemoteDesktop::askingAgain, [&] { ++askedAgain; });
  {
    PromptAnswer watch(kDialog, {}, "Share", 0);
    ASSERT_EQ(keys.open(), Open::pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seen(); }, kWait)) << "no prompt came";
  }
  const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(backend);
  ASSERT_TRUE(pid.isValid());
  ASSERT_EQ(::kill(pid_t(pid.value()), SIGKILL), 0);
  {
    auto answer = allow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keys.asking(); }, 200000));
    EXPECT_TRUE(answer.answered());
  }
  ASSERT_EQ(keys.lastAnswer(), Open::ready) << keys.error();
  EXPECT_EQ(askedAgain, 1);
  returnLands(keys, probe);
}

// A field that ignores accessible writes takes the reply by paste: the first key brings the
// prompt, the operator allows it, Control+V pastes from Lumo's clipboard (XWayland's,
// bridged by the desktop), and the undo's BackSpace takes back exactly the reply.
TEST_F(RemoteDesktopTest, TheTypistPastesAndUndoesOnceTheOperatorAllowsKeys) {
  Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = focusedTarget(probe);
  ASSERT_TRUE(target);
  const std::string reply = " caf\u00e9 at 9?";

  auto answer = allow();
  const auto after = insertAfterPrompt(reply, *target);
  EXPECT_EQ(after.outcome,
            InsertOutcome::inserted(static_cast<std::int64_t>(text::characterCount(reply))))
      << (after.error ? after.error->what() : "");
  EXPECT_TRUE(answer.answered());
  EXPECT_EQ(hex(probe.fieldText()), hex("Hi," + reply));
  EXPECT_EQ(onTypist([&] { return inserter->restoreField("Hi,", "Hi," + reply, *target); }),
            Restore::restored());
  EXPECT_EQ(hex(awaitText(probe, "Hi,")), hex("Hi,"));
}

// The operator says no: nothing is typed, no success is reported, and the reply waits on
// the clipboard for the operator, who pastes it by hand.
TEST_F(RemoteDesktopTest, ARefusedPromptTypesNothingAndLeavesTheReplyToPaste) {
  Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = focusedTarget(probe);
  ASSERT_TRUE(target);
  const std::string reply = " caf\u00e9 at 9?";

  {
    auto answer = refuse();
    const auto after = insertAfterPrompt(reply, *target);
    EXPECT_FALSE(after.outcome)
        << "a refused prompt came back as an outcome, not as the reply left to paste";
    ASSERT_TRUE(after.error);
    EXPECT_TRUE(AccessibilityInserter::leftOnClipboard(*after.error)) << after.error->what();
    EXPECT_TRUE(answer.answered());
  }
  ASSERT_TRUE(focusedTarget(probe));
  EXPECT_EQ(hex(probe.fieldText()), hex("Hi,"));

  // The no holds for the run: the next key asks nobody (no prompt each time) until health's
  // fix asks again.
  EXPECT_TRUE(RemoteDesktop::refusedThisRun());
  RemoteDesktop again(QDBusConnection::sessionBus(), std::chrono::seconds(5));
  EXPECT_EQ(again.open(), Open::refused) << again.error();
  RemoteDesktop::askAgain();

  // The operator's own paste (their keys, allowed this time) brings the reply.
  RemoteDesktop operatorKeys;
  {
    auto answer = allow();
    ASSERT_EQ(ask(operatorKeys), Open::ready) << operatorKeys.error();
  }
  ASSERT_TRUE(focusedTarget(probe));
  // At a person's pace: the window meets the session's new keyboard before the paste.
  ASSERT_TRUE(taken(operatorKeys, operatorKeys.announce())) << operatorKeys.error();
  QTest::qWait(1000);
  ASSERT_TRUE(taken(operatorKeys, operatorKeys.press(Key::v, true))) << operatorKeys.error();
  EXPECT_EQ(hex(awaitText(probe, "Hi," + reply)), hex("Hi," + reply));
}

// The desktop's dialog stays up while Lumo goes on: the insert that met it returns at once
// with nothing typed (no one has answered yet), Lumo's own timer keeps ticking, and the two
// flows waiting hear the one answer. The operator went to another window before allowing:
// nothing is typed anywhere. Back in the field, the reply lands byte for byte.
TEST_F(RemoteDesktopTest, ThePromptWaitsWithoutHoldingTheMainThread) {
  Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  Probe other({"--title", "Other notes", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok() && other.ok());
  ASSERT_TRUE(focusedTarget(other));
  const auto target = focusedTarget(probe);
  ASSERT_TRUE(target);
  const std::string reply = " caf\u00e9 \u00e0 9h \u2014 \u0141\u00f3d\u017a?";

  int ticks = 0;
  QTimer tick;
  tick.setInterval(20);
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start();

  // No one answers the dialog yet: the insert comes back without waiting for it.
  EXPECT_EQ(inserter->insert(reply, *target),
            InsertOutcome::blocked(AccessibilityInserter::keysPending));
  // A second key while the ask runs sends no second request: it waits on the same one.
  EXPECT_EQ(access->postPaste(*target, [] { return true; }), KeyPost::pending);
  QElapsedTimer waited;
  waited.start();
  const int ticksAtAsk = ticks;
  int heardByFlow = 0, heardBySeam = 0;
  std::optional<InsertOutcome> elsewhere;
  inserter->whenKeysAnswered([&] {
    ++heardByFlow;
    elsewhere = inserter->insert(reply, *target);
  });
  access->whenKeysAnswered([&] { ++heardBySeam; });

  // The operator goes to the other window, then allows.
  ASSERT_TRUE(focusedPastTheDialog(other));
  EXPECT_EQ(heardByFlow + heardBySeam, 0) << "an answer came before anyone answered";
  {
    auto answer = allow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heardByFlow > 0 && heardBySeam > 0; }, 200000));
    EXPECT_TRUE(answer.answered());
  }
  QTest::qWait(500);  // anything sent would have landed by now
  EXPECT_EQ(heardByFlow, 1);
  EXPECT_EQ(heardBySeam, 1);
  // About one tick per 20 ms of the wait; a loop nested under a blocked caller would have
  // kept it ticking too, so the proof is above: the insert returned before the answer.
  EXPECT_GT(ticks - ticksAtAsk, static_cast<int>(waited.elapsed() / 20 / 4));
  EXPECT_EQ(elsewhere, InsertOutcome::noField("focus moved"));
  EXPECT_EQ(hex(probe.fieldText()), hex("Hi,"));
  EXPECT_EQ(hex(other.fieldText()), hex("notes"));

  // Back in the field: the session is open, no second prompt, the reply lands whole.
  ASSERT_TRUE(focusedTarget(probe));
  EXPECT_EQ(onTypist([&] { return inserter->insert(reply, *target); }),
            InsertOutcome::inserted(static_cast<std::int64_t>(text::characterCount(reply))));
  EXPECT_EQ(hex(awaitText(probe, "Hi," + reply)), hex("Hi," + reply));
  EXPECT_EQ(hex(other.fieldText()), hex("notes"));
}

// Nobody answers the prompt: the ask ends at its bound with nothing typed, the keys stop
// (no prompt at every key after) with a signal the app turns into a notice, health says what
// stopped and offers the way back, and asking again brings the prompt back.
TEST_F(RemoteDesktopTest, AnUnansweredPromptStopsTheKeysUntilAskedAgain) {
  RemoteDesktop::askAgain();
  RemoteDesktop keys(QDBusConnection::sessionBus(), std::chrono::seconds(2));
  int stops = 0, answers = 0;
  QObject::connect(&keys, &RemoteDesktop::unanswered, [&] { ++stops; });
  QObject::connect(&keys, &RemoteDesktop::answered, [&] { ++answers; });
  {
    PromptAnswer watch(kDialog, {}, {}, 0);
    ASSERT_EQ(keys.open(), Open::pending) << keys.error();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.seen(); }, kWait)) << "no prompt showed";
    // The bound: two seconds of the person's time and the portal's own reply time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keys.asking(); }, 90000)) << "the ask never ended";
  }
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(keys.lastAnswer(), Open::unavailable);
  EXPECT_FALSE(keys.isOpen());
  EXPECT_TRUE(RemoteDesktop::unansweredThisRun());
  EXPECT_FALSE(RemoteDesktop::refusedThisRun());

  // The next key asks nobody, on this object or a new one.
  EXPECT_EQ(keys.open(), Open::unavailable);
  EXPECT_FALSE(keys.asking());
  RemoteDesktop other;
  EXPECT_EQ(other.open(), Open::unavailable);
  EXPECT_FALSE(other.asking());

  const auto item = DesktopReach::healthItem(DesktopProbe::read(true));
  ASSERT_TRUE(item);
  EXPECT_NE(item->detail.find("keys are stopped"), std::string::npos) << item->detail;
  for (const char* words : {"your answer", "answer the", "answer it"})
    EXPECT_EQ(item->detail.find(words), std::string::npos)
        << "health tells the person to answer a dialog: " << item->detail;
  EXPECT_EQ(item->fix, std::optional(HealthFixAction::askForKeys));

  RemoteDesktop::askAgain();
  EXPECT_FALSE(RemoteDesktop::unansweredThisRun());
  {
    // GNOME 43 may leave the given-up request's dialog up: closed as a person would.
    PromptAnswer close(kDialog, {}, "Cancel", 3);
    QTest::qWait(3000);
  }
  {
    auto answer = refuse();
    EXPECT_EQ(ask(keys), Open::refused) << keys.error();
    EXPECT_TRUE(answer.answered()) << "asking again showed no prompt";
  }
  RemoteDesktop::askAgain();
}

// The shell stalls for 30 s at the keys prompt, as a loaded desktop does: as the ask starts
// (the shell makes the session) and with the prompt up. Health never asks the person to
// answer a prompt meanwhile. Once the shell answers again the person allows the prompt and
// the keys open: the prompt is the portal back-end's own window, not the shell's, and its
// answer is not lost as a shell dialog's is. A step the stall ran past its bound ends the
// ask without keys (the reply is left to paste), and the next key asks again.
TEST_F(RemoteDesktopTest, AnAnswerAfterAShellStallOpensTheKeys) {
  Probe probe({"--title", "Stalled keys", "--view", "notes", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(probe.ok());
  std::string typed = "notes";
  for (const bool promptUp : {false, true}) {
    SCOPED_TRACE(promptUp ? "stalled with the prompt up" : "stalled as the ask starts");
    RemoteDesktop::askAgain();
    {
      // Prompts of ended asks GNOME 43 left up: closed as a person would.
      PromptAnswer close(kDialog, {}, "Cancel", 3);
      QTest::qWait(3000);
    }
    RemoteDesktop keys;
    {
      if (promptUp) {
        PromptAnswer watch(kDialog, {}, {}, 0);
        ASSERT_EQ(keys.open(), Open::pending) << keys.error();
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.seen(); }, kWait)) << "no prompt showed";
      }
      test::StoppedShell stopped(test::shellPid());
      ASSERT_TRUE(stopped.ok()) << "the shell's pid was not found";
      QElapsedTimer stall;
      stall.start();
      if (!promptUp) {
        ASSERT_EQ(keys.open(), Open::pending) << keys.error();
      }
      while (stall.elapsed() < 30000) {
        QTest::qWait(1000);
        // As the health window reads it (the shell is not asked).
        const auto item = DesktopReach::healthItem(DesktopProbe::read(true));
        ASSERT_TRUE(item);
        for (const char* words : {"your answer", "answer the", "answer it", "Allow"})
          EXPECT_EQ(item->detail.find(words), std::string::npos)
              << "health tells the person to answer a prompt: " << item->detail;
      }
      EXPECT_FALSE(keys.isOpen());
    }
    QElapsedTimer since;
    since.start();
    {
      PromptAnswer answer(kDialog, {"Allow remote interaction"}, "Share", 2);
      (void)QTest::qWaitFor([&] { return !keys.asking(); }, 200000);
      std::printf("after the stall (%s): the ask ended %s %lld ms after the shell went on%s%s\n",
                  promptUp ? "prompt up" : "as the ask started",
                  keys.isOpen() ? "with keys" : "without keys",
                  static_cast<long long>(since.elapsed()), keys.isOpen() ? "" : ": ",
                  keys.isOpen() ? "" : keys.error().c_str());
      // As the next key does, once: a step given up at its bound is asked again.
      if (!keys.isOpen() && keys.lastAnswer() == Open::unavailable) {
        EXPECT_FALSE(RemoteDesktop::unansweredThisRun()) << keys.error();
        EXPECT_EQ(ask(keys), Open::ready) << keys.error();
      }
      EXPECT_TRUE(answer.answered());
    }
    ASSERT_TRUE(keys.isOpen()) << "no keys after the stall: " << keys.error();
    ASSERT_TRUE(focusedTarget(probe));
    ASSERT_TRUE(taken(keys, keys.announce())) << keys.error();
    QTest::qWait(1000);
    ASSERT_TRUE(taken(keys, keys.press(Key::returnKey))) << keys.error();
    typed += "\n";
    EXPECT_EQ(hex(awaitText(probe, typed)), hex(typed));
  }
  RemoteDesktop::askAgain();
}

// Every key the portal pressed is released, whatever ends the keys; then a letter the person
// types arrives once, with no modifier (a Control left down would make it a shortcut, a V
// left down would repeat). The endings: the typist's step after Control never runs because
// the main thread is held while the field's focus is asked with Control down (briefly: the
// typist lets Control go itself; past every step's wait: the session lets it go at its hold
// limit), the object destroyed right after Control+V went out, and the application quitting
// with Control down.
TEST_F(RemoteDesktopTest, NoKeyStaysDownWhateverEndsTheKeys) {
  constexpr uint kLetterX = 0x78;
  Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  // The typist's desktop reads the front through the hook.
  auto hooked = std::make_shared<FrontReadHook>(windows);
  access = std::make_shared<LinuxDesktopAccess>(hooked, DesktopEntryIndex{}, gnomeSession());
  inserter = std::make_shared<AccessibilityInserter>(access);
  const auto target = focusedTarget(probe);
  ASSERT_TRUE(target);
  std::string expected = "Hi,";
  const auto letterArrivesPlain = [&](const std::string& ending) {
    ASSERT_TRUE(focusedTarget(probe)) << ending;
    ASSERT_TRUE(keys->tap(kLetterX)) << ending;
    expected += "x";
    EXPECT_EQ(hex(awaitText(probe, expected)), hex(expected))
        << ending << ": the letter came with a key still down";
    expected = probe.fieldText().value_or(expected);
  };

  // Through the typist's desktop: one paste as usual, then pastes that hold the main thread
  // once Control is down, as the field's focus is asked (the last step before V).
  ASSERT_EQ(access->readyKeys(*target), KeyPost::pending);
  {
    bool heard = false;
    access->whenKeysAnswered([&] { heard = true; });
    auto answer = allow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard; }, 200000)) << "no answer was passed on";
  }
  ASSERT_TRUE(focusedTarget(probe));
  const auto paste = [&](int holdMainMs) {
    access->setConcealedClipboard("zz");
    // The typist's own check is the last before Control; its next read of the front comes
    // once Control is down, before the field's focus is asked.
    const DesktopAccess::KeyGuard check = [&] {
      if (holdMainMs > 0)
        hooked->atNextFrontRead([holdMainMs] {
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [holdMainMs] { QThread::msleep(static_cast<unsigned long>(holdMainMs)); },
              Qt::QueuedConnection);
        });
      return true;
    };
    return onTypist([&] { return access->postPaste(*target, check); });
  };
  ASSERT_EQ(paste(0), KeyPost::sent);
  expected += "zz";
  ASSERT_EQ(hex(awaitText(probe, expected)), hex(expected));
  struct Stall {
    std::string ending;
    int holdMainMs;
  };
  const std::vector<Stall> stalls = {
      {"the main thread held past the step for V", 4000},
      {"the main thread held past every step", 8000},
  };
  for (const auto& stall : stalls) {
    EXPECT_EQ(paste(stall.holdMainMs), KeyPost::noEventSource) << stall.ending;
    // Past the session's hold limit, counted from its last call (Control going down).
    QTest::qWait(static_cast<int>(std::chrono::milliseconds(RemoteDesktop::kHoldLimit).count() -
                                  stall.holdMainMs + 2000));
    EXPECT_EQ(hex(probe.fieldText()), hex(expected)) << stall.ending << ": V went alone";
    letterArrivesPlain(stall.ending);
  }

  // A session of its own, ended each way with Control down. The typist's session goes
  // first: the portal refused a second one beside it here (response 2).
  inserter.reset();
  access = std::make_shared<LinuxDesktopAccess>(windows, DesktopEntryIndex{}, gnomeSession());
  inserter = std::make_shared<AccessibilityInserter>(access);
  const auto allowed = [&]() -> std::unique_ptr<RemoteDesktop> {
    auto portal = std::make_unique<RemoteDesktop>();
    auto answer = allow();
    if (ask(*portal) != Open::ready) ADD_FAILURE() << portal->error();
    return portal;
  };
  {
    auto portal = allowed();
    ASSERT_TRUE(portal && portal->isOpen());
    ASSERT_TRUE(focusedTarget(probe));
    ASSERT_TRUE(taken(*portal, portal->announce())) << portal->error();
    (void)portal->press(Key::v, true);
    portal.reset();
    letterArrivesPlain("destroyed right after Control+V went out");
  }
  {
    auto portal = allowed();
    ASSERT_TRUE(portal && portal->isOpen());
    ASSERT_TRUE(focusedTarget(probe));
    ASSERT_TRUE(taken(*portal, portal->controlDown())) << portal->error();
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                          Qt::DirectConnection));
    EXPECT_FALSE(portal->isOpen()) << "the session outlived the application";
    letterArrivesPlain("the application quitting with Control down");
  }
}

// A window that moves its focus to its password field or its second field as Lumo's
// Control+V reaches it, and handles that V late (a loaded machine, a busy window). Past the
// paste's end the person's own copy went back on the clipboard and the reply was left there
// to paste by hand, as the app does. The late V must change no field, and the person's own
// Control+V afterwards, in the field they meant, must paste the reply. A window that moves
// to its password field as Control reaches it gets no V at all: the field's own focus is
// asked with Control held.
TEST_F(RemoteDesktopTest, AWindowSlowToHandleThePasteKeyGetsNothingOnceThePasteIsOver) {
  const std::string reply = " thanks, Friday works.";
  const std::string password = "hunter22", second = "b", prior = "Hi,";
  ASSERT_NO_FATAL_FAILURE(allowKeysOnce());
  struct Row {
    const char* toolkit;
    const char* program;
    std::string to;
    int ms;
    std::string when = "v";  // the key the window moves its focus on
  };
  std::vector<Row> rows;
  const std::vector<std::pair<const char*, const char*>> toolkits = {{"Qt", LUMO_WINDOW_PROBE},
                                                                     {"GTK", LUMO_GTK_PROBE}};
  for (const auto& [toolkit, program] : toolkits) {
    for (const int ms : {0, 400, 1000, 2500})
      for (const std::string to : {"password", "second"})
        rows.push_back({toolkit, program, to, ms});
    rows.push_back({toolkit, program, "password", 0, "control+0"});
  }
  std::map<std::string, std::unique_ptr<Probe>> windows;
  for (const auto& [toolkit, program] : toolkits) {
    windows[toolkit] = std::make_unique<Probe>(
        QStringList{"--title", QString("Slow to paste ") + toolkit, "--password",
                    QString::fromStdString(password), "--second", QString::fromStdString(second),
                    "--paste-only", QString::fromStdString(prior), "--focus-edit"},
        program);
    ASSERT_TRUE(windows[toolkit]->ok()) << toolkit;
  }
  // The desktop gives the front to a window that maps late, over the first row's capture:
  // each window is brought forward once before the rows.
  for (const auto& [toolkit, window] : windows) ASSERT_TRUE(fieldTarget(*window)) << toolkit;
  std::ostringstream table, faults;
  for (const auto& row : rows) {
    Probe& probe = *windows[row.toolkit];
    const std::string name = std::string(row.toolkit) +
                             (row.when == "v" ? ", V into the " + row.to + " field " +
                                                    std::to_string(row.ms) + " ms late"
                                              : ", to the " + row.to + " field at " + row.when);
    ASSERT_TRUE(probe.reset()) << name;
    const auto target = fieldTarget(probe);
    ASSERT_TRUE(target) << name;
    ASSERT_TRUE(probe.arm(row.when, row.to)) << name;
    if (row.ms > 0) {
      ASSERT_TRUE(probe.late("key", row.ms)) << name;
    }
    std::string told;
    const bool inserted = !notTypedAndLeftToPaste(reply, *target, &told);
    // A move on Control is caught with Control held: no V goes, and the refusal says so.
    const bool toldWrongly =
        inserted || (row.when != "v" && told != AccessibilityInserter::focusLeftField);
    const auto over = std::chrono::steady_clock::now();
    QTest::qWait(row.ms + 1000);
    const auto texts = probe.texts();
    ASSERT_EQ(texts.size(), 3u) << name;
    // The person puts the caret back in the field and pastes themselves, once a window
    // that had not handled the V by the paste's end no longer holds the text back.
    ASSERT_TRUE(probe.reset()) << name;
    ASSERT_TRUE(focusedTarget(probe)) << name;
    // The clipboard offers the text again within a tenth of a second of the bound.
    while (std::chrono::steady_clock::now() <
           over + XcbClipboardWatch::kClientHold + std::chrono::milliseconds(500))
      QTest::qWait(100);
    personPastes();
    const std::string byHand = test::awaitChanged([&] { return probe.texts().at(2); }, prior);
    test::slowPasteRow(table, faults, name, {password, second, prior, prior + reply}, texts,
                       inserted ? "told inserted" : "not inserted: " + told, toldWrongly, byHand);
  }
  std::cout << "lumo \u27eb a window slow to handle the paste key on GNOME:\n" << table.str();
  EXPECT_EQ(faults.str(), "");
}

// A window that takes Lumo's V into its password field and never handles it (hung, or its
// late key still queued): the desktop has read nothing when the paste ends, so the
// clipboard holds no text while that window stays in front, for the bound only: the
// person's own paste there once the bound passed pastes the reply.
TEST_F(RemoteDesktopTest, AWindowThatNeverHandlesThePasteKeyHoldsTextBackBriefly) {
  ASSERT_NO_FATAL_FAILURE(allowKeysOnce());
  const std::string reply = " thanks, Friday works.";
  Probe hung({"--title", "Never handles the V", "--password", "hunter22", "--second", "b",
              "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(hung.ok());
  const auto target = fieldTarget(hung);
  ASSERT_TRUE(target);
  ASSERT_TRUE(hung.arm("v", "password"));
  ASSERT_TRUE(hung.late("key", 600000));
  EXPECT_TRUE(notTypedAndLeftToPaste(reply, *target));
  const auto over = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() <
         over + XcbClipboardWatch::kClientHold + std::chrono::milliseconds(500))
    QTest::qWait(100);
  ASSERT_TRUE(hung.reset());
  ASSERT_TRUE(focusedTarget(hung));
  personPastes();
  EXPECT_EQ(hex(awaitText(hung, "Hi," + reply)), hex("Hi," + reply));
  const auto texts = hung.texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "hunter22");
  EXPECT_EQ(texts[1], "b");
}

}  // namespace
}  // namespace lumo
