// The typist on the test compositor: native GTK and Qt windows of other processes, the
// front window read from the accessibility bus, keys from our own virtual keyboard, and
// every field read back from inside the window's process.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "app/platform/desktop/OpenDesktop.hpp"
#include "app/platform/desktop/test/WaylandSession.hpp"
#include "app/platform/inserter/ClipboardHygiene.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/wayland/SwayIpc.hpp"
#include "app/platform/wayland/WaylandClipboard.hpp"
#include "app/testing/ClipboardPoller.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/SlowPasteRow.hpp"
#include "app/testing/TypistRoundTrip.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace lumo {
namespace {

using test::ClipboardPoller;
using test::Probe;
using test::WaylandSession;
using Restore = AccessibilityInserter::RestoreOutcome;

constexpr int kWait = 60000;  // generous: a loaded machine starts toolkits slowly
// A hold's end to its text on offer again, with a margin for a loaded machine.
constexpr std::chrono::milliseconds kOffered{500};

DesktopSession swaySession(const std::string& desktop = "sway") {
  return DesktopSession::fromValues("wayland", WaylandSession::socket(), desktop,
                                    desktop == "sway" ? WaylandSession::swaySocket() : "");
}

struct WaylandTypistTest : test::WaylandTest {
  void SetUp() override {
    WaylandTest::SetUp();
    if (!ready()) return;
    windows = openDesktopWindows(swaySession());
    real = std::make_shared<LinuxDesktopAccess>(windows, DesktopEntryIndex{}, swaySession());
    inserter = std::make_shared<AccessibilityInserter>(real);
  }

  // Focuses the probe through the compositor until the typist sees its focused field (a
  // password field by its subrole).
  std::optional<InsertTarget> focusedTarget(const Probe& probe, bool secure = false) {
    std::optional<InsertTarget> found;
    QTest::qWaitFor(
        [&] {
          WaylandSession::sway(QString("[pid=%1] focus").arg(probe.pid()));
          auto target = inserter->currentTarget();
          if (probe.captured(target, *inserter, secure)) found = target;
          return found.has_value();
        },
        kWait);
    return found;
  }

  // What the compositor and the typist see in front, for a probe never captured.
  std::string whatIsFocused(const Probe& probe) {
    std::ostringstream out;
    const auto focus = SwayIpc::focus(WaylandSession::swaySocket());
    out << "probe " << probe.pid() << "; sway's focus: "
        << (!focus           ? "no answer"
            : !focus->window ? "none"
                             : std::to_string(focus->pid));
    // The frames as Lumo last read them: a probe's missing, or there but not active.
    out << "; frames:";
    for (const auto& frame : windows->clientWindows())
      out << " " << frame.pid.value_or(0) << " \"" << frame.title.value_or("") << "\"";
    const auto target = inserter->currentTarget();
    out << "; front: ";
    if (!target) return out.str() + "none";
    out << target->appName << " (" << target->pid.value_or(0) << "), "
        << target->windowTitle.value_or("(untitled)") << ", element "
        << target->element.value_or("none") << ", field "
        << inserter->focusedFieldText().value_or("(unread)");
    return out.str();
  }

  std::shared_ptr<DesktopWindows> windows;
  std::shared_ptr<LinuxDesktopAccess> real;
  std::shared_ptr<AccessibilityInserter> inserter;
};

// A Qt and a GTK window titled `title` and their toolkit, each with a paste-only field holding
// `prior` (focused), a password field and a second field.
std::map<std::string, std::unique_ptr<Probe>> threeFieldWindows(const QString& title,
                                                                const std::string& password,
                                                                const std::string& second,
                                                                const std::string& prior) {
  std::map<std::string, std::unique_ptr<Probe>> windows;
  for (const auto& [toolkit, program] :
       {std::pair{"Qt", LUMO_WINDOW_PROBE}, std::pair{"GTK", LUMO_GTK_PROBE}})
    windows[toolkit] = std::make_unique<Probe>(
        QStringList{"--title", title + toolkit, "--password", QString::fromStdString(password),
                    "--second", QString::fromStdString(second), "--paste-only",
                    QString::fromStdString(prior), "--focus-edit"},
        program);
  return windows;
}

TEST_F(WaylandTypistTest, TypesAndTakesBackExactlyTheReplyInGtkAndQtWindows) {
  test::expectRoundTrips(*inserter, "Dear Ana,",
                         {
                             {"GtkEntry", "--entry", LUMO_GTK_PROBE},
                             {"GtkTextView", "--view", LUMO_GTK_PROBE},
                             {"QLineEdit", "--edit", LUMO_WINDOW_PROBE},
                             {"QPlainTextEdit", "--plain", LUMO_WINDOW_PROBE},
                         },
                         {
                             " Jos\u00e9 \u2014 done.",
                             " \U0001F44B\U0001F3FD see you",
                             " \u0645\u0631\u062D\u0628\u0627",
                         },
                         [&](const Probe& probe) { return focusedTarget(probe); });
}

TEST_F(WaylandTypistTest, NeverTouchesAPasswordField) {
  Probe probe({"--title", "Sign in", "--password", "hunter22", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = focusedTarget(probe, true);
  ASSERT_TRUE(target);
  EXPECT_EQ(inserter->focusedFieldText(), std::nullopt);
  EXPECT_EQ(inserter->insert("x", *target), InsertOutcome::blocked("secure field"));
  EXPECT_EQ(probe.fieldText(), "hunter22");
}

// A key goes only to the window in front, and only where a key path exists: our virtual
// keyboard on wlroots; GNOME and KDE go through their desktop's portal, which no desktop
// serves on this compositor's bus, and no X11 key is ever sent.
TEST_F(WaylandTypistTest, SendsKeysOnlyToTheFrontTargetAndOnlyOnWlroots) {
  Probe mine({"--title", "Keys mine", "--edit", "ab", "--focus-edit"}, LUMO_WINDOW_PROBE);
  Probe other({"--title", "Keys other", "--entry", "xy", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(mine.ok() && other.ok());
  const auto otherTarget = focusedTarget(other);
  const auto target = focusedTarget(mine);
  ASSERT_TRUE(target && otherTarget);

  EXPECT_EQ(real->postDelete(*target, [] { return true; }), KeyPost::sent);
  EXPECT_TRUE(QTest::qWaitFor([&] { return mine.fieldText() == "a"; }, kWait))
      << mine.fieldText().value_or("(no answer)");
  // The other window is not in front: nothing is sent to anyone.
  EXPECT_EQ(real->postDelete(*otherTarget, [] { return true; }), KeyPost::focusElsewhere);
  // There the first key asks the portal and waits; the answer (this bus has no such portal)
  // comes later, and a key asked again from it finds no key path, not another ask.
  for (const std::string desktop : {"GNOME", "KDE"}) {
    LinuxDesktopAccess elsewhere(windows, DesktopEntryIndex{}, swaySession(desktop));
    EXPECT_EQ(elsewhere.postDelete(*target, [] { return true; }), KeyPost::pending) << desktop;
    std::optional<KeyPost> again, paste;
    elsewhere.whenKeysAnswered([&] {
      again = elsewhere.postDelete(*target, [] { return true; });
      paste = elsewhere.postPaste(*target, [] { return true; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.has_value(); }, kWait)) << desktop;
    EXPECT_EQ(again, KeyPost::noEventSource) << desktop;
    EXPECT_EQ(paste, KeyPost::noEventSource) << desktop;
  }
  ASSERT_TRUE(focusedTarget(other));
  EXPECT_EQ(mine.fieldText(), "a");
  EXPECT_EQ(other.fieldText(), "xy");
}

// A field that ignores accessible writes takes the reply by paste, while another
// application owns the clipboard: Control+V from our keyboard with the reply on the
// clipboard, and that application's copy is what a paste brings afterwards. GTK reads text
// only in the formats it names, Qt in plain text too: both toolkits' fields. Another process
// reads the clipboard all the while, and the window handles the V late, so that reader asks
// before and after the key: it gets nothing of the reply, and spends no paste.
TEST_F(WaylandTypistTest, PastesWhereAccessibleWritesAreIgnored) {
  // Another client, as another application is: it serves its copy from its own thread.
  WaylandClipboard rival(WaylandSession::socket());
  ASSERT_TRUE(rival.set({{"text/plain;charset=utf-8", "rival copy"}})) << rival.error();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto now = real->clipboard().value_or(ClipboardContents{});
        return !now.empty() && now.front().data == "rival copy";
      },
      kWait));
  test::TempDir folder;
  ClipboardPoller poller(folder.path());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto readings = poller.readings();
        return !readings.empty() && readings.back() == "rival copy";
      },
      kWait))
      << "wl-paste (wl-clipboard) reads nothing";
  const std::string reply = " caf\u00e9 \u2014 \U0001F44B \u6771\u4eac at 9?";
  const auto personsCopy = real->clipboard();
  ASSERT_TRUE(personsCopy && !personsCopy->empty());
  // Native Qt and GTK windows, and Qt and GTK windows of X clients on XWayland, whose paste
  // reads the X clipboard, which Lumo holds itself for it.
  const auto onX = WaylandSession::xClientEnvironment();
  ASSERT_TRUE(onX) << "no X client can reach sway's XWayland";
  struct Row {
    const char* name;
    const char* program;
    QProcessEnvironment environment;
  };
  const std::vector<Row> rows = {
      {"Qt", LUMO_WINDOW_PROBE, QProcessEnvironment::systemEnvironment()},
      {"GTK", LUMO_GTK_PROBE, QProcessEnvironment::systemEnvironment()},
      {"Qt on XWayland", LUMO_WINDOW_PROBE, *onX},
      {"GTK on XWayland", LUMO_GTK_PROBE, *onX},
  };
  // Lumo finds XWayland where sway's children do: set for the X rows, as the native rows ran
  // before.
  struct XDisplay {
    explicit XDisplay(bool set) {
      if (set) setenv("DISPLAY", std::getenv("LUMO_TEST_SWAY_X_DISPLAY"), 1);
    }
    ~XDisplay() { unsetenv("DISPLAY"); }
  };
  // An X program reading the clipboard on XWayland too: it asks whoever holds the X
  // clipboard, the compositor's X bridge or Lumo itself during an X client's paste.
  test::TempDir xFolder;
  ClipboardPoller xReader(xFolder.path(), "timeout 2 xclip -selection clipboard -o", *onX);
  std::ostringstream reads;
  std::size_t xReadsOfNative = 0, xReadsOfX = 0, xReadsOfXTotal = 0;
  for (const auto& row : rows) {
    const char* program = row.name;
    SCOPED_TRACE(program);
    const XDisplay xDisplay(row.environment.contains("DISPLAY"));
    Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"}, row.program,
                row.environment);
    ASSERT_TRUE(probe.ok());
    const auto target = focusedTarget(probe);
    ASSERT_TRUE(target) << "not captured: " << whatIsFocused(probe);
    ASSERT_TRUE(probe.late("key", 100));
    const std::size_t before = poller.readings().size();
    const std::size_t xBefore = xReader.readings().size();
    std::optional<InsertOutcome> tried;
    try {
      tried = inserter->insert(reply, *target);
    } catch (const InsertError& error) {
      FAIL() << error.what() << "; field reads " << probe.fieldText().value_or("(no answer)");
    }
    const InsertOutcome& outcome = *tried;
    EXPECT_EQ(outcome, InsertOutcome::inserted(18))
        << (outcome.as<InsertOutcome::NoField>()   ? outcome.as<InsertOutcome::NoField>()->reason
            : outcome.as<InsertOutcome::Blocked>() ? outcome.as<InsertOutcome::Blocked>()->reason
                                                   : "inserted");
    const auto during = poller.readings();
    std::size_t got = 0;
    for (std::size_t i = before; i < during.size(); ++i)
      got += during[i].find(reply) != std::string::npos;
    const std::size_t xGot = xReader.holding(reply, xBefore);
    const bool intoX = row.environment.contains("DISPLAY");
    (intoX ? xReadsOfX : xReadsOfNative) += xGot;
    if (intoX) xReadsOfXTotal += xReader.readings().size() - xBefore;
    reads << " " << program << ": " << during.size() - before << " reads, " << got
          << " with the reply, X reader " << xReader.readings().size() - xBefore << " reads, "
          << xGot << " with the reply;";
    std::optional<std::string> text = probe.fieldText();
    EXPECT_EQ(text, "Hi," + reply) << text.value_or("(no answer)");
    EXPECT_EQ(inserter->restoreField("Hi,", "Hi," + reply, *target), Restore::restored());
    EXPECT_EQ(probe.fieldText(), "Hi,");
    // The person's copy is back whole, and after an X client's paste Lumo's X clipboard went
    // back to the bridge with it: an X reader reads that copy again, not nothing. (The bridge
    // answers X readers only while an X window has the keyboard.)
    EXPECT_EQ(real->clipboard(), personsCopy);
    const std::size_t xAfter = xReader.readings().size();
    if (intoX)
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            const auto readings = xReader.readings();
            return readings.size() > xAfter && readings.back() == "rival copy";
          },
          kWait))
          << "the X reader's reads since: " << xReader.readings().size() - xAfter;
    // The clipboard other applications read is the rival's copy again.
    EXPECT_EQ(real->postPaste(*target, [] { return true; }), KeyPost::sent);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return (text = probe.fieldText()) == "Hi,rival copy"; }, kWait))
        << text.value_or("(no answer)");
  }
  // The other reader reads the rival's copy again, and never read the reply.
  std::vector<std::string> readings;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        readings = poller.readings();
        return !readings.empty() && readings.back() == "rival copy";
      },
      kWait));
  std::size_t withReply = 0;
  for (const auto& reading : readings) withReply += reading.find(reply) != std::string::npos;
  std::cout << "lumo \u27eb another process reading during the pastes:" << reads.str() << "\n";
  EXPECT_EQ(withReply, 0u) << "of " << readings.size() << " reads";
  // The X bridge reads for any X client and names none: it is never let in. During an X
  // client's paste the X clipboard is Lumo's own, which answers only that client.
  EXPECT_EQ(xReadsOfNative, 0u);
  EXPECT_EQ(xReadsOfX, 0u) << "of " << xReadsOfXTotal << " reads during the X clients' pastes";
}

// What Lumo copies for the operator lands on the clipboard other applications paste from,
// Qt's and GTK's, though Lumo had no input of its own; the delayed clear takes only its own
// copy away.
TEST_F(WaylandTypistTest, ACopyIsWhatAnotherApplicationPastes) {
  const std::string reply = " Jos\u00e9 \u2014 \U0001F44B";
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    SCOPED_TRACE(program);
    Probe probe({"--title", "Paste target", "--paste-only", "Hi,", "--focus-edit"}, program);
    ASSERT_TRUE(probe.ok());
    const auto target = focusedTarget(probe);
    ASSERT_TRUE(target);
    ClipboardHygiene::write(reply, std::nullopt, swaySession());
    EXPECT_EQ(real->postPaste(*target, [] { return true; }), KeyPost::sent);
    std::optional<std::string> text;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (text = probe.fieldText()) == "Hi," + reply; }, kWait))
        << text.value_or("(no answer)");
  }

  // Another client reads the clipboard as a paste would.
  WaylandClipboard other(WaylandSession::socket());
  ASSERT_TRUE(other.isAvailable()) << other.error();
  const auto plainText = [&] {
    for (const auto& format : other.contents())
      if (format.mimeType.starts_with("text/plain")) return std::optional(format.data);
    return std::optional<std::string>();
  };
  EXPECT_EQ(plainText(), reply);
  // Under both names toolkits ask for: Qt reads plain text, GTK only the UTF-8 name.
  std::vector<std::string> named;
  for (const auto& format : other.contents())
    if (format.data == reply) named.push_back(format.mimeType);
  EXPECT_EQ(named, (std::vector<std::string>{"text/plain", "text/plain;charset=utf-8"}));
  ClipboardHygiene::write("first draft", 1, swaySession());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !plainText(); }, kWait))
      << plainText().value_or("(empty)");

  ClipboardHygiene::write("second draft", 1, swaySession());
  ASSERT_TRUE(other.set({{"text/plain;charset=utf-8", "operator's copy"}})) << other.error();
  QTest::qWait(1500);  // past the delay: the scheduled clear has run
  EXPECT_EQ(plainText(), "operator's copy");
}

// A window that moves its focus to its password field or its second field as Lumo's
// Control+V reaches it, and handles that V late (a loaded machine, a busy window). Past the
// paste's end the person's own copy went back on the clipboard and the reply was left there
// to paste by hand, as the app does. The late V must change no field, and the person's own
// Control+V afterwards, in the field they meant, must paste the reply.
TEST_F(WaylandTypistTest, AWindowSlowToHandleThePasteKeyGetsNothingOnceThePasteIsOver) {
  const std::string reply = " thanks, Friday works.";
  const std::string password = "hunter22", second = "b", prior = "Hi,";
  WaylandClipboard person(WaylandSession::socket());
  ASSERT_TRUE(person.set({{"text/plain;charset=utf-8", "person's copy"}})) << person.error();
  struct Row {
    const char* toolkit;
    const char* program;
    std::string to;
    int ms;
  };
  std::vector<Row> rows;
  for (const auto& [toolkit, program] :
       {std::pair{"Qt", LUMO_WINDOW_PROBE}, std::pair{"GTK", LUMO_GTK_PROBE}})
    for (const int ms : {0, 100, 400, 1000, 2500})
      for (const std::string to : {"password", "second"})
        rows.push_back({toolkit, program, to, ms});
  auto windows = threeFieldWindows("Slow to paste ", password, second, prior);
  for (const auto& [toolkit, window] : windows) ASSERT_TRUE(window->ok()) << toolkit;
  std::ostringstream table, faults;
  for (const auto& row : rows) {
    Probe& probe = *windows[row.toolkit];
    const std::string name = std::string(row.toolkit) + ", V into the " + row.to + " field " +
                             std::to_string(row.ms) + " ms late";
    ASSERT_TRUE(probe.reset()) << name;
    const auto target = focusedTarget(probe);
    ASSERT_TRUE(target && target->element) << name << ": " << whatIsFocused(probe);
    ASSERT_TRUE(probe.arm("v", row.to)) << name;
    if (row.ms > 0) {
      ASSERT_TRUE(probe.late("key", row.ms)) << name;
    }
    bool inserted = false;
    try {
      inserted = inserter->insert(reply, *target).as<InsertOutcome::Inserted>() != nullptr;
    } catch (const InsertError&) {
    }
    // What the app does when the reply did not land: it stays on the clipboard.
    if (!inserted) ClipboardHygiene::write(reply, std::nullopt, swaySession());
    const auto over = std::chrono::steady_clock::now();
    QTest::qWait(row.ms + 1000);
    const auto texts = probe.texts();
    ASSERT_EQ(texts.size(), 3u) << name;
    // The person puts the caret back in the field and pastes themselves, once a window
    // that had not handled the V by the paste's end no longer holds the text back.
    ASSERT_TRUE(probe.reset()) << name;
    ASSERT_TRUE(focusedTarget(probe)) << name;
    // The clipboard offers the text again within a tenth of a second of the bound.
    while (std::chrono::steady_clock::now() < over + WaylandClipboard::kTextHold + kOffered)
      QTest::qWait(100);
    keyboard->press(VirtualKeyboard::Key::v, true);
    const std::string byHand = test::awaitChanged([&] { return probe.texts().at(2); }, prior);
    test::slowPasteRow(table, faults, name, {password, second, prior, prior + reply}, texts,
                       inserted ? "told inserted" : "not inserted", inserted, byHand);
  }
  std::cout << "lumo \u27eb a window slow to handle the paste key on sway:\n" << table.str();
  EXPECT_EQ(faults.str(), "");
}

// A window that moves its focus to its password or second field once Lumo's Control has
// reached it (in Control's own handler, or a moment later on a timer), or as the V does.
// The reply lands only in the pointed field or nowhere, and Lumo says which; the person's
// clipboard comes back either way.
TEST_F(WaylandTypistTest, AWindowMovingItsFocusOnControlGetsTheReplyOnlyInThePointedField) {
  const std::string reply = " see you at 9.";
  const std::string password = "hunter22", second = "b", prior = "Hi,";
  WaylandClipboard person(WaylandSession::socket());
  ASSERT_TRUE(person.set({{"text/plain;charset=utf-8", "person's copy"}})) << person.error();
  struct Row {
    const char* toolkit;
    const char* program;
    std::string when, to;
  };
  std::vector<Row> rows;
  for (const auto& [toolkit, program] :
       {std::pair{"Qt", LUMO_WINDOW_PROBE}, std::pair{"GTK", LUMO_GTK_PROBE}})
    for (const auto& [when, to] :
         {std::pair{"control+0", "password"}, std::pair{"control+0", "second"},
          std::pair{"control+20", "second"}, std::pair{"v", "second"}})
      rows.push_back({toolkit, program, when, to});
  // GTK tells of a change of the modifier state alone (its keymap's "state-changed"): a
  // window may act on Control held even where it comes as no key.
  for (const auto& [when, to] :
       {std::pair{"modifiers+0", "password"}, std::pair{"modifiers+0", "second"},
        std::pair{"modifiers+20", "second"}})
    rows.push_back({"GTK", LUMO_GTK_PROBE, when, to});
  auto windows = threeFieldWindows("Moves on Control ", password, second, prior);
  for (const auto& [toolkit, window] : windows) ASSERT_TRUE(window->ok()) << toolkit;
  std::ostringstream table, faults;
  int elsewhere = 0, placed = 0, refused = 0, moved = 0;
  for (const auto& row : rows) {
    Probe& probe = *windows[row.toolkit];
    const std::string name =
        std::string(row.toolkit) + ", to the " + row.to + " field at " + row.when;
    ASSERT_TRUE(probe.reset()) << name;
    const auto target = focusedTarget(probe);
    ASSERT_TRUE(target && target->element) << name;
    ASSERT_TRUE(probe.arm(row.when, row.to)) << name;
    bool inserted = false;
    std::string told;
    try {
      const auto outcome = inserter->insert(reply, *target);
      inserted = outcome.as<InsertOutcome::Inserted>() != nullptr;
      told = outcome.as<InsertOutcome::NoField>()   ? outcome.as<InsertOutcome::NoField>()->reason
             : outcome.as<InsertOutcome::Blocked>() ? outcome.as<InsertOutcome::Blocked>()->reason
                                                    : "typed";
    } catch (const InsertError& error) {
      told = error.what();
    }
    // A move timed after the key has had its time.
    QTest::qWait(300);
    const auto now = inserter->currentTarget();
    const bool hopped = !now || now->element != target->element;
    const auto texts = probe.texts();
    ASSERT_EQ(texts.size(), 3u) << name;
    std::vector<std::string> problems;
    const bool other = texts[0] != password || texts[1] != second;
    if (other) problems.push_back("another field now \"" + texts[0] + "\", \"" + texts[1] + "\"");
    if (texts[2] != prior && texts[2] != prior + reply)
      problems.push_back("pointed field now \"" + texts[2] + "\"");
    if (inserted != (texts[2] == prior + reply))
      problems.push_back(inserted ? "told typed, not in the field" : "typed, told not");
    const auto clipboard = real->clipboard().value_or(ClipboardContents{});
    if (clipboard.empty() || clipboard.front().data != "person's copy")
      problems.push_back("the person's copy not back");
    // Every move stays within the window: a refusal never says it changed.
    if (told == "the window changed") problems.push_back("told the window changed");
    elsewhere += other;
    placed += texts[2] == prior + reply;
    refused += !inserted && texts[2] == prior;
    moved += hopped;
    table << "  " << name << " | " << told << " | focus moved: " << (hopped ? "yes" : "no") << "\n";
    test::noteProblems(faults, name, problems);
  }
  std::cout << "lumo \u27eb a window moving its focus on Control on sway: " << placed << " placed, "
            << refused << " refused, " << elsewhere << " into another field, " << moved
            << " moves seen, of " << rows.size() << "\n"
            << table.str();
  EXPECT_EQ(faults.str(), "");
}

// The same late V, whose request reaches the clipboard the paste set after the paste ended
// and before anything else was set (a loaded machine widens that moment). Refused, the
// request brings no text in either toolkit: the second field, all selected as it took the
// focus in GTK, keeps its text.
TEST_F(WaylandTypistTest, ALateRequestToThePastesOwnClipboardChangesNoField) {
  const std::string reply = " thanks, Friday works.";
  for (const auto& [toolkit, program] :
       {std::pair{"Qt", LUMO_WINDOW_PROBE}, std::pair{"GTK", LUMO_GTK_PROBE}}) {
    SCOPED_TRACE(toolkit);
    Probe probe({"--title", QString("Late reader ") + toolkit, "--password", "hunter22", "--second",
                 "b", "--paste-only", "Hi,", "--focus-edit"},
                program);
    ASSERT_TRUE(probe.ok());
    ASSERT_TRUE(focusedTarget(probe));
    ASSERT_TRUE(probe.arm("now", "second"));
    // The paste's clipboard, which refuses its text (the focus left the field), and the
    // paste over before the window asks.
    WaylandClipboard pasting(WaylandSession::socket());
    ASSERT_TRUE(pasting.set({{"text/plain", reply}, {"text/plain;charset=utf-8", reply}}, [] {
      return false;
    })) << pasting.error();
    WaylandClipboard::keyedInto(probe.pid());
    WaylandClipboard::pasteOver([](int) { return true; }, true);
    keyboard->press(VirtualKeyboard::Key::v, true);
    std::vector<std::string> texts;
    EXPECT_FALSE(QTest::qWaitFor(
        [&] {
          texts = probe.texts();
          return texts != std::vector<std::string>{"hunter22", "b", "Hi,"};
        },
        3000))
        << texts.size() << " fields; second now \"" << (texts.size() > 1 ? texts[1] : "") << "\"";
    // Lumo's next paste ends the hold.
    ASSERT_TRUE(pasting.set({}, [] { return true; }));
  }
}

// A window that takes Lumo's V into its password field and never handles it (hung, or its
// late key still queued): its process has read nothing when the paste ends, so no text is
// offered while it keeps the keyboard, for the bound only. Another window's paste is served
// as soon as it has the keyboard, and the hung window's own paste once the bound passed.
TEST_F(WaylandTypistTest, AWindowThatNeverHandlesThePasteKeyHoldsTextBackBriefly) {
  const std::string reply = " thanks, Friday works.";
  Probe hung({"--title", "Never handles the V", "--password", "hunter22", "--second", "b",
              "--paste-only", "Hi,", "--focus-edit"});
  Probe other({"--title", "Another window", "--paste-only", "Hi,", "--focus-edit"}, LUMO_GTK_PROBE);
  ASSERT_TRUE(hung.ok() && other.ok());
  const auto pasted = [&](Probe& probe) {
    keyboard->press(VirtualKeyboard::Key::v, true);
    std::optional<std::string> text;
    (void)QTest::qWaitFor([&] { return (text = probe.fieldText()) != "Hi,"; }, 5000);
    return text.value_or("(no answer)");
  };
  for (const std::string then : {"stays", "leaves"}) {
    SCOPED_TRACE(then);
    ASSERT_TRUE(hung.reset() && other.reset());
    const auto target = focusedTarget(hung);
    ASSERT_TRUE(target && target->element);
    ASSERT_TRUE(hung.arm("v", "password"));
    ASSERT_TRUE(hung.late("key", 600000));
    bool inserted = false;
    try {
      inserted = inserter->insert(reply, *target).as<InsertOutcome::Inserted>() != nullptr;
    } catch (const InsertError&) {
    }
    EXPECT_FALSE(inserted);
    ClipboardHygiene::write(reply, std::nullopt, swaySession());
    const auto over = std::chrono::steady_clock::now();
    if (then == "leaves") {
      // The person turns to another window at once: its paste is not held back.
      ASSERT_TRUE(focusedTarget(other));
      EXPECT_EQ(pasted(other), "Hi," + reply);
      EXPECT_LT(std::chrono::steady_clock::now() - over, WaylandClipboard::kTextHold);
    } else {
      // The person stays in the window: its paste waits out the bound.
      while (std::chrono::steady_clock::now() < over + WaylandClipboard::kTextHold + kOffered)
        QTest::qWait(100);
      ASSERT_TRUE(hung.reset());
      ASSERT_TRUE(focusedTarget(hung));
      EXPECT_EQ(pasted(hung), "Hi," + reply);
    }
    const auto texts = hung.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "hunter22");
    EXPECT_EQ(texts[1], "b");
  }
}

}  // namespace
}  // namespace lumo
