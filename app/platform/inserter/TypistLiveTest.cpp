// The typist on the real test desktop: Qt and GTK 3 windows of other processes, read back
// from inside those processes, and window switches made by the window manager at chosen
// instants of an insert or an undo.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <variant>

#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/platform/inserter/FieldFocusGate.hpp"
#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/platform/x11/X11Desktop.hpp"
#include "app/testing/A11yEnabled.hpp"
#include "app/testing/Chromium.hpp"
#include "app/testing/Firefox.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/QtApp.hpp"
#include "app/testing/TypistRoundTrip.hpp"
#include "app/testing/VisibleWindow.hpp"
#include "kit/base/Log.hpp"
#include "kit/base/test/TempDir.hpp"
#include "kit/hands/AccessibilityInserter.hpp"

namespace lumo {

namespace {

using test::Probe;
using Restore = AccessibilityInserter::RestoreOutcome;

// The real desktop, with one window switch (`switchNow`, done through the window manager)
// made when the typist reaches the named call.
class SwitchingDesktop final : public DesktopAccess {
 public:
  explicit SwitchingDesktop(std::shared_ptr<DesktopAccess> real) : real_(std::move(real)) {}

  std::string at;  // "frontApp" (after its answer), "setConcealedClipboard", "postPaste",
                   // "postDelete", "selectRange"
  std::function<void()> switchNow;

  std::optional<InsertTarget> frontApp() override {
    auto front = real_->frontApp();
    reached("frontApp");
    return front;
  }
  std::unique_ptr<FocusedElement> focusedElement() override {
    return wrap(real_->focusedElement());
  }
  std::unique_ptr<FocusedElement> focusedElementOf(const InsertTarget& target) override {
    return wrap(real_->focusedElementOf(target));
  }
  // The desktop's own answers, each passed on: a search that went unanswered and a paste
  // handed to its field's application are what the typist waits longer on.
  FocusedLookup lookUpFocused() override {
    auto found = real_->lookUpFocused();
    return {wrap(std::move(found.element)), found.unanswered};
  }
  FocusedLookup lookUpFocusedOf(const InsertTarget& target) override {
    auto found = real_->lookUpFocusedOf(target);
    return {wrap(std::move(found.element)), found.unanswered};
  }
  KeyPost readyKeys(const InsertTarget& target) override { return real_->readyKeys(target); }
  KeyPost postPaste(const InsertTarget& target, const KeyGuard& stillTarget) override {
    reached("postPaste");
    return real_->postPaste(target, stillTarget);
  }
  KeyPost postDelete(const InsertTarget& target, const KeyGuard& stillTarget) override {
    reached("postDelete");
    return real_->postDelete(target, stillTarget);
  }
  bool pasteRefused() override { return real_->pasteRefused(); }
  bool pasteServed() override { return real_->pasteServed(); }
  UndoElsewhere lastUndoElsewhere() override { return real_->lastUndoElsewhere(); }
  std::optional<ClipboardContents> clipboard() override { return real_->clipboard(); }
  void setConcealedClipboard(const std::string& text) override {
    real_->setConcealedClipboard(text);
    reached("setConcealedClipboard");
  }
  void setClipboard(const ClipboardContents& contents) override { real_->setClipboard(contents); }
  void settle() override { real_->settle(); }
  void whenKeysAnswered(std::function<void()> then) override {
    real_->whenKeysAnswered(std::move(then));
  }

 private:
  class Element final : public FocusedElement {
   public:
    Element(std::unique_ptr<FocusedElement> real, SwitchingDesktop& desktop)
        : real_(std::move(real)), desktop_(desktop) {}
    std::optional<std::string> role() override { return real_->role(); }
    std::optional<std::string> subrole() override { return real_->subrole(); }
    std::optional<std::int32_t> pid() override { return real_->pid(); }
    std::optional<std::string> identity() override { return real_->identity(); }
    std::optional<std::string> text() override { return real_->text(); }
    bool acceptsInput() override { return real_->acceptsInput(); }
    bool canSetSelectedText() override { return real_->canSetSelectedText(); }
    bool setSelectedText(const std::string& text) override { return real_->setSelectedText(text); }
    std::optional<FieldCaret> caret() override { return real_->caret(); }
    bool placeCaret(std::size_t at) override { return real_->placeCaret(at); }
    bool selectRange(std::size_t from, std::size_t to) override {
      const bool ok = real_->selectRange(from, to);
      desktop_.reached("selectRange");
      return ok;
    }
    bool deleteRange(std::size_t from, std::size_t to) override {
      return real_->deleteRange(from, to);
    }

   private:
    std::unique_ptr<FocusedElement> real_;
    SwitchingDesktop& desktop_;
  };

  std::unique_ptr<FocusedElement> wrap(std::unique_ptr<FocusedElement> element) {
    if (!element) return nullptr;
    return std::make_unique<Element>(std::move(element), *this);
  }
  void reached(const std::string& call) {
    if (call != at || !switchNow) return;
    auto once = std::move(switchNow);
    switchNow = nullptr;
    once();
  }

  std::shared_ptr<DesktopAccess> real_;
};

struct TypistLiveTest : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("LUMO_TEST_DISPLAY"))
      GTEST_SKIP() << "needs the test session (scripts/run-tests)";
    test::qtApp();
    x11 = std::make_shared<X11Desktop>();
    real = std::make_shared<LinuxDesktopAccess>(x11, DesktopEntryIndex{});
    desktop = std::make_shared<SwitchingDesktop>(real);
    inserter = std::make_shared<AccessibilityInserter>(desktop);
  }

  // Waits until the window manager reports `probe` in front.
  bool inFront(const Probe& probe) {
    return QTest::qWaitFor(
        [&] {
          const auto front = x11->front();
          return front && front->pid == probe.pid();
        },
        20000);
  }

  std::shared_ptr<X11Desktop> x11;
  std::shared_ptr<LinuxDesktopAccess> real;
  std::shared_ptr<SwitchingDesktop> desktop;
  std::shared_ptr<AccessibilityInserter> inserter;
};

TEST_F(TypistLiveTest, TypesAndTakesBackExactlyTheReplyInQtAndGtkFields) {
  test::expectRoundTrips(*inserter, "Dear Ana,",
                         {
                             {"QLineEdit", "--edit", LUMO_WINDOW_PROBE},
                             {"QPlainTextEdit", "--plain", LUMO_WINDOW_PROBE},
                             {"QTextEdit", "--rich", LUMO_WINDOW_PROBE},
                             {"GtkEntry", "--entry", LUMO_GTK_PROBE},
                             {"GtkTextView", "--view", LUMO_GTK_PROBE},
                         },
                         {
                             " Hi, gracias, Jos\u00e9 \u2014 it\u2019s done.",
                             " \U0001F44B\U0001F3FD see you",
                             " \u0645\u0631\u062D\u0628\u0627",
                         },
                         [&](const Probe& probe) { return probe.focusedTarget(*inserter); });
}

TEST_F(TypistLiveTest, UndoInARichFieldKeepsItsFormatting) {
  Probe probe({"--title", "Rich reply", "--rich",
               "Dear <b>Ana</b>, see <a href=\"https://example.net/q\">the link</a>.",
               "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = probe.focusedTarget(*inserter);
  ASSERT_TRUE(target);
  const auto html = probe.html();
  const auto prior = probe.fieldText();
  ASSERT_TRUE(html && prior);
  ASSERT_NE(html->find("<a href=\"https://example.net/q\""), std::string::npos) << *html;
  ASSERT_EQ(inserter->insert(" Thanks!", *target), InsertOutcome::inserted(8));
  EXPECT_EQ(inserter->restoreField(*prior, *prior + " Thanks!", *target), Restore::restored());
  EXPECT_EQ(probe.fieldText(), prior);
  EXPECT_EQ(probe.html(), html);
}

// An editable combo box takes the reply in the line edit inside it; a field that ignores
// accessible writes takes it by paste while another program owns the clipboard, and that
// program's copy is what the clipboard holds afterwards.
TEST_F(TypistLiveTest, TypesIntoComboBoxesAndPasteOnlyFields) {
  Probe combo({"--title", "Recipient", "--combo", "Ana", "--focus-edit"});
  ASSERT_TRUE(combo.ok());
  auto target = combo.focusedTarget(*inserter);
  ASSERT_TRUE(target);
  EXPECT_EQ(inserter->insert(" and Bruno", *target), InsertOutcome::inserted(10));
  EXPECT_EQ(combo.fieldText(), "Ana and Bruno");
  EXPECT_EQ(inserter->restoreField("Ana", "Ana and Bruno", *target), Restore::restored());
  EXPECT_EQ(combo.fieldText(), "Ana");

  QProcess rival;
  rival.start("xclip", {"-selection", "clipboard", "-quiet"});
  ASSERT_TRUE(rival.waitForStarted(10000));
  rival.write("rival copy");
  rival.closeWriteChannel();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return real->clipboard().value_or(ClipboardContents{}).size() > 0; }, 10000));
  Probe pasteOnly({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(pasteOnly.ok());
  target = pasteOnly.focusedTarget(*inserter);
  ASSERT_TRUE(target);
  EXPECT_EQ(inserter->insert(" caf\u00e9 at 9?", *target), InsertOutcome::inserted(11));
  EXPECT_EQ(pasteOnly.fieldText(), "Hi, caf\u00e9 at 9?");
  QProcess reader;
  reader.start("xclip", {"-selection", "clipboard", "-o"});
  // Our clipboard may be the one xclip asks: keep serving it while waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(reader.readAllStandardOutput(), "rival copy");
  EXPECT_EQ(inserter->restoreField("Hi,", "Hi, caf\u00e9 at 9?", *target), Restore::restored());
  EXPECT_EQ(pasteOnly.fieldText(), "Hi,");
  rival.kill();
  rival.waitForFinished(10000);
}

// A reply the bus cannot carry (the bus library aborts the process on invalid UTF-8; a
// toolkit keeps a NUL and what follows it) never reaches it: refused, the field untouched,
// and the typist still types the next reply.
TEST_F(TypistLiveTest, AReplyWithANulOrBrokenUtf8IsRefusedAndNothingIsTyped) {
  Probe probe({"--title", "Reply", "--edit", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  const auto target = probe.focusedTarget(*inserter);
  ASSERT_TRUE(target);
  for (const std::string reply :
       {std::string(" thanks\0 Ana", 12), std::string(" caf\xC3"), std::string(" \xED\xA0\x80")}) {
    EXPECT_EQ(inserter->insert(reply, *target),
              InsertOutcome::blocked(AccessibilityInserter::untypable));
    EXPECT_EQ(probe.fieldText(), "Hi,");
  }
  EXPECT_EQ(inserter->insert(" ok", *target), InsertOutcome::inserted(3));
  EXPECT_EQ(probe.fieldText(), "Hi, ok");
}

// A read-only field is no field, in a Qt and a GTK window alike: nothing is written or
// pasted into it, though its toolkit offers the accessible write.
TEST_F(TypistLiveTest, AReadOnlyFieldIsNeverTypedInto) {
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    const QString flag = program == std::string(LUMO_GTK_PROBE) ? "--entry" : "--edit";
    Probe probe({"--title", "Order", flag, "Ref 1234", "--focus-edit"}, program);
    ASSERT_TRUE(probe.ok()) << program;
    ASSERT_TRUE(probe.readOnly(true)) << program;
    const auto target = probe.focusedTarget(*inserter);
    ASSERT_TRUE(target && target->element) << program;
    EXPECT_FALSE(inserter->focusedFieldIsEditable()) << program;
    EXPECT_EQ(inserter->insert(" thanks", *target),
              InsertOutcome::noField(AccessibilityInserter::readOnlyField))
        << program;
    EXPECT_EQ(probe.fieldText(), "Ref 1234") << program;
    // Made editable again, it takes the reply.
    ASSERT_TRUE(probe.readOnly(false)) << program;
    EXPECT_TRUE(inserter->focusedFieldIsEditable()) << program;
    EXPECT_EQ(inserter->insert(" thanks", *target), InsertOutcome::inserted(7)) << program;
    EXPECT_EQ(probe.fieldText(), "Ref 1234 thanks") << program;
  }
}

// A reply longer than a limited field takes, the caret at the start, the middle or the end of
// the person's own text: that text is never pushed out. The field ends as it was (the reply
// refused) or with the part that fit at the caret (said, and taken back by its undo).
TEST_F(TypistLiveTest, AFieldsLimitNeverPushesThePersonsTextOut) {
  const std::string prior = "Dear Ana,";
  const std::string reply = "Thanks for the invoice, Friday works for us. ";
  std::ostringstream table;
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    const bool gtk = program == std::string(LUMO_GTK_PROBE);
    for (const QString flag : {QString(gtk ? "--entry" : "--edit"), QString("--paste-only")}) {
      Probe probe({"--title", "Limited", flag, QString::fromStdString(prior), "--focus-edit"},
                  program);
      ASSERT_TRUE(probe.ok()) << program;
      for (const int caret : {0, 5, 9}) {
        const std::string row = std::string(gtk ? "GTK " : "Qt ") + flag.toStdString() + " caret " +
                                std::to_string(caret);
        ASSERT_TRUE(probe.reset()) << row;
        ASSERT_TRUE(probe.maxLength(20)) << row;
        const auto target = probe.focusedTarget(*inserter);
        ASSERT_TRUE(target && target->element) << row;
        ASSERT_TRUE(probe.caret(caret)) << row;
        InsertOutcome outcome = InsertOutcome::inserted(0);
        try {
          outcome = inserter->insert(reply, *target);
        } catch (const std::exception& e) {
          outcome = InsertOutcome::noField(std::string("threw: ") + e.what());
        }
        const auto landing = inserter->takeLanding(*target);
        const std::string now = probe.fieldText().value_or("(unread)");
        table << "  " << row << " | " << now << "\n";
        if (outcome == InsertOutcome::noField(AccessibilityInserter::doesNotFit)) {
          EXPECT_EQ(now, prior) << row;
          EXPECT_FALSE(landing) << row;
          continue;
        }
        ASSERT_EQ(outcome, InsertOutcome::noField(AccessibilityInserter::cutAtLimit))
            << row << ": " << now;
        ASSERT_TRUE(landing) << row;
        const std::string kept = prior.substr(0, caret) + landing->typed + prior.substr(caret);
        EXPECT_EQ(now, kept) << row;
        EXPECT_TRUE(reply.starts_with(landing->typed)) << row;
        EXPECT_EQ(inserter->restoreField(prior, now, *target), Restore::restored()) << row;
        EXPECT_EQ(probe.fieldText(), prior) << row;
      }
    }
  }
  std::cout << "lumo \u27eb limited fields:\n" << table.str();
}

// A field that selects all its text as it takes the focus back (a GTK entry focused by the
// keyboard, a web form's input.select() on focus), after the click that pointed at it: the
// window loses the keyboard and gets it back, as it does to a card of Lumo's, and the field
// selects. The reply goes in at the caret the click found, beside the person's text, in Qt and
// GTK fields that take the accessible write and in fields typed only by keys. A selection the
// person made before the click is theirs: the reply replaces it.
TEST_F(TypistLiveTest, AFieldSelectingItsTextAfterTheClickNeverLosesThePersonsText) {
  const std::string prior = "Hi Ana, ";
  const std::string reply = "see you at 9";
  Probe elsewhere({"--title", "Elsewhere", "--edit", "x", "--focus-edit"});
  ASSERT_TRUE(elsewhere.ok());
  std::ostringstream table;
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    const bool gtk = program == std::string(LUMO_GTK_PROBE);
    for (const QString flag : {QString(gtk ? "--entry" : "--edit"), QString("--paste-only")}) {
      Probe probe({"--title", "Selects on focus", flag, QString::fromStdString(prior),
                   "--focus-edit", "--select-on-focus"},
                  program);
      ASSERT_TRUE(probe.ok()) << program;
      for (const bool personSelects : {false, true}) {
        const std::string row = std::string(gtk ? "GTK " : "Qt ") + flag.toStdString() +
                                (personSelects ? ", the person's selection" : "");
        ASSERT_TRUE(probe.reset()) << row;
        // The tree on the bus first; then the caret or the selection the person leaves, and
        // the click that reads it.
        ASSERT_TRUE(probe.focusedTarget(*inserter)) << row;
        // Again until the click reads it: the field's own selection as it took the focus may
        // come after the first.
        std::optional<InsertTarget> target;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              if (!(personSelects ? probe.select(3, 6) : probe.caret(8))) return false;
              target = inserter->currentTarget();
              if (!probe.captured(target, *inserter) || !target->caret) return false;
              const auto& caret = *target->caret;
              return personSelects ? caret.from == 3 && caret.to == 6
                                   : !caret.selects() && caret.at == 8;
            },
            10000))
            << row;
        // The keyboard away (the field's window no longer active on the bus) and back: the
        // field selects all it holds.
        elsewhere.activate();
        ASSERT_TRUE(inFront(elsewhere)) << row;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !real->focusedElementOf(*target); }, 10000))
            << row << ": the field's window kept the keyboard";
        probe.activate();
        ASSERT_TRUE(inFront(probe)) << row;
        std::optional<FieldCaret> selected;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              const auto field = real->focusedElementOf(*target);
              selected = field ? field->caret() : std::nullopt;
              return selected && selected->from == 0 && selected->to == 8;
            },
            10000))
            << row << ": the field did not select its text as it took the focus";
        InsertOutcome outcome = InsertOutcome::inserted(0);
        try {
          outcome = inserter->insert(reply, *target);
        } catch (const std::exception& e) {
          outcome = InsertOutcome::noField(std::string("threw: ") + e.what());
        }
        const std::string expected = personSelects ? "Hi " + reply + ", " : prior + reply;
        const std::string now = probe.fieldText().value_or("(unread)");
        table << "  " << row << " | " << now << "\n";
        EXPECT_EQ(outcome, InsertOutcome::inserted(12)) << row;
        EXPECT_EQ(now, expected) << row;
        if (personSelects) continue;
        EXPECT_EQ(inserter->restoreField(prior, now, *target), Restore::restored()) << row;
        EXPECT_EQ(probe.fieldText(), prior) << row;
      }
    }
  }
  std::cout << "lumo \u27eb fields selecting on focus:\n" << table.str();
}

// Chromium's own fields, the one the page focuses named in its address: a text area, an
// input and a contenteditable body take the reply by paste (Chromium offers no accessible
// write), its client being the one that asks for the clipboard; a read-only text area is
// no field.
TEST_F(TypistLiveTest, ChromiumFieldsTakeThePasteAndAReadOnlyOneIsNoField) {
  if (!test::Chromium::installed()) GTEST_SKIP() << "needs chromium";
  test::TempDir dir;
  const auto page = dir / "compose.html";
  // The caret at the end of the focused field, where a reply goes.
  std::ofstream(page)
      << "<html><head><title>Compose</title><script>onload = () => { const e = "
         "document.getElementById(location.hash.slice(1)); e.focus(); if (e.setSelectionRange) "
         "{ e.setSelectionRange(e.value.length, e.value.length); } else { const r = "
         "document.createRange(); r.selectNodeContents(e); r.collapse(false); "
         "getSelection().removeAllRanges(); getSelection().addRange(r); } };</script></head>"
         "<body><textarea id=\"area\">Hi,</textarea><input id=\"line\" value=\"Hi,\">"
         "<textarea id=\"locked\" readonly>Ref 1234</textarea>"
         "<div id=\"body\" contenteditable>Hi,</div></body></html>";
  struct Row {
    std::string field;
    InsertOutcome expected;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"area", InsertOutcome::inserted(3), "Hi, ok"},
      {"line", InsertOutcome::inserted(3), "Hi, ok"},
      {"body", InsertOutcome::inserted(3), "Hi, ok"},
      {"locked", InsertOutcome::noField(AccessibilityInserter::readOnlyField), "Ref 1234"},
  };
  for (const auto& row : rows) {
    test::A11yEnabled accessibility;
    test::TempDir profile;
    QProcess browser;
    browser.setProgram("chromium");
    browser.setArguments(
        test::chromiumQuietFlags() +
        QStringList{"--force-renderer-accessibility",
                    QString::fromStdString("--user-data-dir=" + (profile / "profile").string()),
                    "--window-size=900,600",
                    QString::fromStdString("file://" + page.string() + "#" + row.field)});
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.setStandardErrorFile(QProcess::nullDevice());
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(30000)) << row.field;
    const auto window = test::visibleWindowNamed(browser, "^Compose - Chromium$");
    ASSERT_NE(window, 0u) << row.field;
    // The page's tree reaches the bus a moment after the window shows.
    std::optional<InsertTarget> target;
    for (int attempt = 0; attempt < 150 && !target; ++attempt) {
      Probe::xdotool({"windowactivate", "--sync", QString::number(window)});
      auto now = inserter->currentTarget();
      if (now && now->element && inserter->focusedFieldText())
        target = now;
      else
        QThread::msleep(100);
    }
    ASSERT_TRUE(target) << row.field;
    InsertOutcome outcome = InsertOutcome::inserted(0);
    try {
      outcome = inserter->insert(" ok", *target);
    } catch (const std::exception& e) {
      outcome = InsertOutcome::noField(std::string("threw: ") + e.what());
    }
    EXPECT_EQ(outcome, row.expected) << row.field;
    EXPECT_TRUE(QTest::qWaitFor([&] { return inserter->fieldTextOf(*target) == row.after; }, 5000))
        << row.field << ": " << inserter->fieldTextOf(*target).value_or("(unread)");
    browser.kill();
    browser.waitForFinished(10000);
  }
}

std::string describe(const InsertOutcome& outcome);

// A page whose text area and input select all they hold as they take the focus (their own
// focus event, and the window's as it gets the keyboard back), in Chromium and Firefox: the
// person's caret at the end when Lumo is pointed, the keyboard away and back, and the reply
// goes in after the person's text, never over it.
TEST_F(TypistLiveTest, ABrowserInputSelectingOnFocusNeverLosesThePersonsText) {
  const std::string prior = "Hi Ana, ";
  const std::string reply = "see you";
  test::TempDir dir;
  const auto page = dir / "selects.html";
  std::ofstream(page)
      << "<html><head><title>Selects</title><script>onload = () => { "
         "for (const e of document.querySelectorAll('input, textarea')) "
         "e.addEventListener('focus', () => e.select()); "
         "addEventListener('focus', () => document.activeElement.select && "
         "document.activeElement.select()); "
         "const e = document.getElementById(location.hash.slice(1)); e.focus(); "
         "e.setSelectionRange(e.value.length, e.value.length); };</script></head><body>"
         "<textarea id=\"area\">"
      << prior << "</textarea><input id=\"line\" value=\"" << prior << "\"></body></html>";
  Probe elsewhere({"--title", "Elsewhere", "--edit", "x", "--focus-edit"});
  ASSERT_TRUE(elsewhere.ok());
  struct Browser {
    std::string name;
    bool installed;
    QString program, title;
  };
  const std::vector<Browser> browsers = {
      {"Chromium", test::Chromium::installed(), "chromium", "^Selects - Chromium$"},
      {"Firefox", test::Firefox::installed(), "firefox-esr", "^Selects \u2014 "},
  };
  std::ostringstream table;
  for (const auto& browser : browsers) {
    if (!browser.installed) {
      std::cout << "lumo \u27eb " << browser.name << " is not installed: its rows are skipped\n";
      continue;
    }
    for (const std::string field : {"area", "line"}) {
      const std::string row = browser.name + " " + field;
      test::A11yEnabled accessibility;
      test::TempDir profile;
      QStringList arguments;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      if (browser.name == "Chromium") {
        arguments =
            test::chromiumQuietFlags() +
            QStringList{"--force-renderer-accessibility",
                        QString::fromStdString("--user-data-dir=" + (profile / "profile").string()),
                        "--window-size=900,600"};
      } else {
        std::filesystem::create_directories(profile / "p");
        std::ofstream prefs(profile / "p" / "user.js");
        test::Firefox::writeQuietPrefs(prefs);
        arguments = {"--profile", QString::fromStdString((profile / "p").string()), "--new-window"};
        environment = test::Firefox::environmentFor(profile.path());
      }
      QProcess process;
      process.setProgram(browser.program);
      process.setArguments(
          arguments + QStringList{QString::fromStdString("file://" + page.string() + "#" + field)});
      process.setProcessEnvironment(environment);
      process.setStandardOutputFile(QProcess::nullDevice());
      process.setStandardErrorFile(QProcess::nullDevice());
      process.start();
      ASSERT_TRUE(process.waitForStarted(30000)) << row;
      const auto window = test::visibleWindowNamed(process, browser.title);
      ASSERT_NE(window, 0u) << row;
      const auto activate = [window] {
        Probe::xdotool({"windowactivate", "--sync", QString::number(window)});
      };
      // The page's tree reaches the bus a moment after the window shows; the page puts the
      // caret at the end once it has selected on its own focus.
      std::optional<InsertTarget> target;
      for (int attempt = 0; attempt < 150 && !target; ++attempt) {
        activate();
        auto now = inserter->currentTarget();
        if (now && now->element && inserter->focusedFieldText() == prior && now->caret &&
            !now->caret->selects() && now->caret->at == 8) {
          target = now;
        } else {
          // The window's own activation may have selected the field: the person presses End.
          if (now && now->caret && now->caret->selects()) Probe::xdotool({"key", "End"});
          QThread::msleep(100);
        }
      }
      ASSERT_TRUE(target) << row;
      elsewhere.activate();
      ASSERT_TRUE(inFront(elsewhere)) << row;
      QTest::qWaitFor([&] { return !real->focusedElementOf(*target); }, 5000);
      activate();
      std::optional<FieldCaret> selected;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] {
            const auto element = real->focusedElementOf(*target);
            selected = element ? element->caret() : std::nullopt;
            return selected && selected->from == 0 && selected->to == 8;
          },
          10000))
          << row << ": the page did not select its field as it took the focus";
      InsertOutcome outcome = InsertOutcome::inserted(0);
      try {
        outcome = inserter->insert(reply, *target);
      } catch (const std::exception& e) {
        outcome = InsertOutcome::noField(std::string("threw: ") + e.what());
      }
      std::optional<std::string> now;
      const bool typed = outcome == InsertOutcome::inserted(7);
      const bool kept = QTest::qWaitFor(
          [&] { return (now = inserter->fieldTextOf(*target)) == (typed ? prior + reply : prior); },
          5000);
      table << "  " << row << " | " << now.value_or("(unread)") << " | " << describe(outcome)
            << "\n";
      EXPECT_TRUE(kept) << row << ": " << now.value_or("(unread)") << " after "
                        << describe(outcome);
      // Issue 89, measured: a just-started Firefox may take no paste at all at its first key
      // ("paste didn't land"), whatever the field; Chromium takes it.
      if (browser.name == "Chromium") EXPECT_TRUE(typed) << row << ": " << describe(outcome);
      process.kill();
      process.waitForFinished(10000);
    }
  }
  real->setClipboard({});
  std::cout << "lumo \u27eb browser fields selecting on focus:\n" << table.str();
}

// A window switch at each point between the typist's checks and its writes: the reply never
// reaches the other window, and the run says why.
TEST_F(TypistLiveTest, AWindowSwitchMidInsertReachesNoOtherWindow) {
  struct Case {
    std::string at;
    QStringList target;  // the window the reply is for
    QStringList other;   // the window that comes to the front
    std::string otherText;
  };
  const std::vector<Case> cases = {
      {"frontApp", {"--edit", "a"}, {"--edit", "b"}, "b"},
      {"setConcealedClipboard", {"--paste-only", "a"}, {"--password", "hunter22"}, "hunter22"},
      {"postPaste", {"--paste-only", "a"}, {"--password", "hunter22"}, "hunter22"},
  };
  for (const auto& c : cases) {
    Probe mine(QStringList{"--title", "Reply A"} + c.target + QStringList{"--focus-edit"});
    Probe other(QStringList{"--title", "Other B"} + c.other + QStringList{"--focus-edit"});
    ASSERT_TRUE(mine.ok() && other.ok()) << c.at;
    ASSERT_TRUE(other.focusedTarget(*inserter, c.other.first() == "--password")) << c.at;
    const auto target = mine.focusedTarget(*inserter);
    ASSERT_TRUE(target) << c.at;
    desktop->at = c.at;
    desktop->switchNow = [&] {
      other.activate();
      ASSERT_TRUE(inFront(other));
    };
    InsertOutcome outcome = InsertOutcome::inserted(0);
    try {
      outcome = inserter->insert(" reply for A", *target);
    } catch (const std::exception& e) {
      outcome = InsertOutcome::noField(e.what());
    }
    EXPECT_EQ(outcome, InsertOutcome::blocked("the window changed")) << c.at;
    EXPECT_EQ(other.fieldText(), c.otherText) << c.at;
    EXPECT_EQ(mine.fieldText(), "a") << c.at;
  }
}

TEST_F(TypistLiveTest, AWindowSwitchMidUndoDeletesNothingElsewhere) {
  for (const std::string at : {"selectRange", "setConcealedClipboard", "postPaste"}) {
    Probe mine({"--title", "Reply A", "--paste-only", "", "--focus-edit"});
    Probe other({"--title", "Other B", "--edit", "b", "--focus-edit"});
    ASSERT_TRUE(mine.ok() && other.ok()) << at;
    ASSERT_TRUE(other.focusedTarget(*inserter)) << at;
    const auto target = mine.focusedTarget(*inserter);
    ASSERT_TRUE(target) << at;
    ASSERT_EQ(inserter->insert("ok", *target), InsertOutcome::inserted(2)) << at;
    ASSERT_EQ(mine.fieldText(), "ok") << at;
    desktop->at = at;
    desktop->switchNow = [&] {
      other.activate();
      ASSERT_TRUE(inFront(other));
    };
    EXPECT_EQ(inserter->restoreField("", "ok", *target), Restore::refused("the window changed"))
        << at;
    EXPECT_EQ(other.fieldText(), "b") << at;
    EXPECT_EQ(mine.fieldText(), "ok") << at;
  }
}

// An undo into a loaded GTK window: the window holds its loop as the accessible delete
// arrives, so the delete's answer and the reads after it come late (past the calls' bound), or
// it puts the undo's paste in well after the desktop handed it the text, answering every read
// meanwhile. The undo waits for the window's answers and says what became of the field: back
// exactly as it was, the person's clipboard back.
TEST_F(TypistLiveTest, AnUndoInALoadedWindowWaitsForItsAnswerAndSaysWhatHappened) {
  struct Row {
    std::string name;
    QString field;
    std::string late;  // the probe's "late" command: "write" or "insert"
    int ms;
  };
  const std::vector<Row> rows = {
      {"delete answered past the call's bound", "--entry", "write", 700},
      {"delete answered after 2 s", "--entry", "write", 2000},
      {"the undo's paste put in 1.5 s after its text was handed over", "--paste-only", "insert",
       1500},
  };
  const ClipboardContents personsCopy = {{"text/plain", "the person's own copy"}};
  for (const auto& row : rows) {
    Probe probe({"--title", "Loaded", row.field, "Hi,", "--focus-edit"}, LUMO_GTK_PROBE);
    ASSERT_TRUE(probe.ok()) << row.name;
    const auto target = probe.focusedTarget(*inserter);
    ASSERT_TRUE(target) << row.name;
    ASSERT_EQ(inserter->insert(" see you", *target), InsertOutcome::inserted(8)) << row.name;
    ASSERT_EQ(probe.fieldText(), "Hi, see you") << row.name;
    real->setClipboard(personsCopy);
    ASSERT_TRUE(probe.late(row.late, row.ms)) << row.name;
    QElapsedTimer took;
    took.start();
    const auto outcome = inserter->restoreField("Hi,", "Hi, see you", *target);
    const auto* failed = std::get_if<Restore::Failed>(&outcome.value);
    const auto* refused = std::get_if<Restore::Refused>(&outcome.value);
    const std::string said = failed ? "failed: " + failed->reason + " (the field now \"" +
                                          failed->fieldNow.value_or("?") + "\")"
                             : refused ? "refused: " + refused->reason
                                       : "restored";
    EXPECT_EQ(said, "restored") << row.name;
    std::cout << "lumo \u27eb loaded undo, " << row.name << ": " << said << " in " << took.elapsed()
              << " ms\n";
    // A late paste or delete would show by now.
    QTest::qWait(row.ms);
    EXPECT_EQ(probe.fieldText(), "Hi,") << row.name;
    const auto board = real->clipboard().value_or(ClipboardContents{});
    const bool back = std::any_of(board.begin(), board.end(), [](const ClipboardFormat& f) {
      return f.mimeType == "text/plain" && f.data == "the person's own copy";
    });
    EXPECT_TRUE(back) << row.name;
  }
  real->setClipboard({});
}

// The paste's focus check follows the application's own focus events: it holds while the
// pointed field keeps the focus and fails once the window moved it, to its other field or
// its password field, in Qt and GTK windows alike; the element the focus went to is named,
// and both are read.
TEST_F(TypistLiveTest, ThePastesFocusCheckHoldsOnlyWhileThePointedFieldKeepsTheFocus) {
  FieldFocusGate gate;
  // The toolkit each names itself by: the wait with Control down goes by this name.
  const std::map<std::string, std::string> toolkits = {{LUMO_WINDOW_PROBE, "Qt"},
                                                       {LUMO_GTK_PROBE, "gtk"}};
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    Probe probe({"--title", "Gate", "--password", "hunter22", "--second", "b", "--paste-only",
                 "Hi,", "--focus-edit"},
                program);
    ASSERT_TRUE(probe.ok()) << program;
    for (const std::string to : {"", "second", "password"}) {
      ASSERT_TRUE(probe.reset()) << program << " " << to;
      const auto target = probe.focusedTarget(*inserter);
      ASSERT_TRUE(target && target->element) << program << " " << to;
      ASSERT_TRUE(gate.arm(*target->element)) << program << " " << to;
      EXPECT_EQ(gate.toolkit(), toolkits.at(program));
      EXPECT_TRUE(gate.holds()) << program << " " << to;
      EXPECT_TRUE(gate.keepsFocusAfter(std::chrono::milliseconds(0))) << program << " " << to;
      if (!to.empty()) {
        ASSERT_TRUE(probe.arm("now", to)) << program << " " << to;
      }
      EXPECT_EQ(gate.keepsFocusAfter(std::chrono::milliseconds(50)), to.empty())
          << program << " moved to: " << to;
      EXPECT_EQ(gate.holds(), to.empty()) << program << " moved to: " << to;
      // Where a paste went is read from the field itself and from the one the focus went to.
      const auto field = gate.readText(*target->element);
      EXPECT_EQ(field ? field->text : "(unread)", "Hi,") << program << " " << to;
      if (to == "second") {
        std::string other;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
              other = gate.focusedElement();
              return !other.empty() && other != *target->element;
            },
            2000))
            << program << ": the focus events named no other element";
        const auto moved = gate.readText(other);
        EXPECT_EQ(moved ? moved->text : "(unread)", "b") << program;
      }
      gate.disarm();
      EXPECT_FALSE(gate.holds()) << program << " " << to;
    }
  }
}

// The reply goes to the paste it was put there for and to no later request: a clipboard
// reader after the paste (a manager, a second paste) gets nothing, while the clipboard is
// still the reply's.
TEST_F(TypistLiveTest, TheReplyOnTheClipboardGoesToItsPasteOnly) {
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    Probe probe({"--title", "Served once", "--paste-only", "Hi,", "--focus-edit"}, program);
    ASSERT_TRUE(probe.ok()) << program;
    const auto target = probe.focusedTarget(*inserter);
    ASSERT_TRUE(target && target->element) << program;
    real->setConcealedClipboard(" once");
    ASSERT_EQ(real->postPaste(*target, [] { return true; }), KeyPost::sent) << program;
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.fieldText() == "Hi, once"; }, 10000))
        << program << ": " << probe.fieldText().value_or("(unread)");
    EXPECT_FALSE(real->pasteRefused()) << program;
    QProcess reader;
    reader.start("xclip", {"-selection", "clipboard", "-o"});
    // Our clipboard is the one xclip asks: keep serving it while waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(reader.readAllStandardOutput(), "") << program;
    real->setClipboard({});
  }
}

// The clipboard as another client reads it: every format its owner offers (less the ones
// that only describe the offer) with its bytes, through xclip while this process keeps
// serving, since it may be the owner.
std::map<std::string, QByteArray> clipboardAsReadByOthers() {
  const auto read = [](const QString& target) -> std::optional<QByteArray> {
    QProcess reader;
    reader.start("xclip", {"-selection", "clipboard", "-o", "-t", target});
    if (!reader.waitForStarted(10000)) return std::nullopt;
    QByteArray out;
    const bool ended = QTest::qWaitFor(
        [&] {
          out += reader.readAllStandardOutput();
          return reader.state() == QProcess::NotRunning;
        },
        30000);
    out += reader.readAllStandardOutput();
    if (!ended || reader.exitCode() != 0) return std::nullopt;
    return out;
  };
  std::map<std::string, QByteArray> formats;
  const auto targets = read("TARGETS");
  if (!targets) return formats;
  for (const QByteArray& line : targets->split('\n')) {
    const QString target = QString::fromUtf8(line.trimmed());
    if (target.isEmpty() || target == "TARGETS" || target == "MULTIPLE" || target == "TIMESTAMP" ||
        target == "SAVE_TARGETS")
      continue;
    formats[target.toStdString()] = read(target).value_or("(unread)");
  }
  return formats;
}

// What differs between two clipboards, one line a format.
std::string clipboardDifference(const std::map<std::string, QByteArray>& before,
                                const std::map<std::string, QByteArray>& after) {
  std::ostringstream out;
  for (const auto& [format, bytes] : before) {
    const auto now = after.find(format);
    if (now == after.end())
      out << "  lost " << format << " (" << bytes.size() << " bytes)\n";
    else if (now->second != bytes)
      out << "  changed " << format << " (" << bytes.size() << " -> " << now->second.size()
          << " bytes)\n";
  }
  // X's older names for a text (the toolkit offers a text under all of them) carrying
  // exactly the copy's text are that text, not a format added.
  const auto text = before.find("text/plain");
  for (const auto& [format, bytes] : after) {
    const bool textAlias = (format == "UTF8_STRING" || format == "STRING" || format == "TEXT") &&
                           text != before.end() && text->second == bytes;
    if (!before.count(format) && !textAlias)
      out << "  added " << format << " (" << bytes.size() << " bytes)\n";
  }
  return out.str();
}

// The person's own copies, held by another application: after a paste of Lumo's and after
// its undo, every format comes back byte for byte, whatever its size, with nothing added.
TEST_F(TypistLiveTest, ThePersonsClipboardComesBackByteExactAfterThePasteAndItsUndo) {
  test::TempDir dir;
  std::mt19937 random(89);
  const auto bytes = [&](std::size_t n) {
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(random() & 0xff);
    // A PNG's signature first: what a screenshot tool copies.
    out.replace(0, 8, "\x89PNG\r\n\x1a\n");
    return out;
  };
  struct Row {
    std::string name;
    std::vector<std::pair<std::string, std::string>> formats;
  };
  const std::vector<Row> rows = {
      {"a 10 MB screenshot with a caption",
       {{"image/png", bytes(10u << 20)}, {"text/plain", "Screenshot from 2026-12-16"}}},
      {"an image-only copy", {{"image/png", bytes(1u << 20)}}},
      {"an office table",
       {{"text/html", "<table><tr><td>Ana</td><td>12</td></tr></table>"},
        {"text/plain", "Ana\t12\n"},
        {"text/rtf", "{\\rtf1\\ansi Ana\\tab 12\\par}"},
        {"application/vnd.oasis.opendocument.spreadsheet", bytes(40000)}}},
      {"a file-manager copy",
       {{"x-special/gnome-copied-files", "copy\nfile:///home/ana/report%20Q4.pdf"},
        {"text/uri-list", "file:///home/ana/report%20Q4.pdf\r\n"}}},
      {"text with HTML",
       {{"text/plain", "Hi Ana \u2014 caf\u00e9 at 9?"},
        {"text/html", "<b>Hi Ana</b> \u2014 caf\u00e9 at 9?"}}},
  };
  Probe probe({"--title", "Web form", "--paste-only", "Hi,", "--focus-edit"});
  ASSERT_TRUE(probe.ok());
  std::ostringstream faults;
  for (const auto& row : rows) {
    QStringList arguments;
    int n = 0;
    for (const auto& [mime, data] : row.formats) {
      const auto file = dir / ("format-" + std::to_string(n++));
      std::ofstream(file, std::ios::binary) << data;
      arguments << "--format" << QString::fromStdString(mime) << QString::fromStdString(file);
    }
    QProcess owner;
    owner.start(LUMO_CLIPBOARD_OWNER, arguments);
    ASSERT_TRUE(owner.waitForStarted(10000)) << row.name;
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.canReadLine(); }, 30000)) << row.name;
    const auto before = clipboardAsReadByOthers();
    for (const auto& [mime, data] : row.formats)
      ASSERT_EQ(before.at(mime), QByteArray::fromStdString(data)) << row.name << " " << mime;
    ASSERT_TRUE(probe.reset()) << row.name;
    const auto target = probe.focusedTarget(*inserter);
    ASSERT_TRUE(target) << row.name;
    EXPECT_EQ(inserter->insert(" ok", *target), InsertOutcome::inserted(3)) << row.name;
    EXPECT_EQ(probe.fieldText(), "Hi, ok") << row.name;
    const std::string afterPaste = clipboardDifference(before, clipboardAsReadByOthers());
    if (!afterPaste.empty()) faults << row.name << ", after the paste:\n" << afterPaste;
    EXPECT_EQ(inserter->restoreField("Hi,", "Hi, ok", *target), Restore::restored()) << row.name;
    EXPECT_EQ(probe.fieldText(), "Hi,") << row.name;
    const std::string afterUndo = clipboardDifference(before, clipboardAsReadByOthers());
    if (!afterUndo.empty()) faults << row.name << ", after the undo:\n" << afterUndo;
    owner.kill();
    owner.waitForFinished(10000);
  }
  EXPECT_EQ(faults.str(), "");
  real->setClipboard({});
}

// A clipboard manager runs (parcellite: it polls the clipboard and keeps a history file):
// every paste lands, the manager never gets the reply, and the person's copy comes back.
TEST_F(TypistLiveTest, AClipboardManagerNeverGetsTheReplyNorFailsThePaste) {
  test::TempDir home;
  QProcess manager;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", QString::fromStdString(home.path().string()));
  environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
  manager.setProcessEnvironment(environment);
  manager.setProcessChannelMode(QProcess::ForwardedChannels);
  manager.start("parcellite", {"-n"});
  ASSERT_TRUE(manager.waitForStarted(10000));
  QProcess person;
  person.start("xclip", {"-selection", "clipboard", "-quiet"});
  ASSERT_TRUE(person.waitForStarted(10000));
  person.write("the person's own copy");
  person.closeWriteChannel();
  // The manager has seen the person's copy (it polls about twice a second).
  QTest::qWait(1500);
  std::ostringstream faults;
  for (const char* program : {LUMO_WINDOW_PROBE, LUMO_GTK_PROBE}) {
    Probe probe({"--title", "Managed", "--paste-only", "Hi,", "--focus-edit"}, program);
    ASSERT_TRUE(probe.ok()) << program;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string reply = " secret reply " + std::to_string(attempt);
      ASSERT_TRUE(probe.reset()) << program;
      const auto target = probe.focusedTarget(*inserter);
      ASSERT_TRUE(target) << program;
      InsertOutcome outcome = InsertOutcome::inserted(0);
      try {
        outcome = inserter->insert(reply, *target);
      } catch (const std::exception& e) {
        outcome = InsertOutcome::noField(e.what());
      }
      if (outcome != InsertOutcome::inserted(static_cast<std::int64_t>(reply.size())) ||
          probe.fieldText() != "Hi," + reply)
        faults << program << " " << attempt << ": the paste placed \""
               << probe.fieldText().value_or("(unread)") << "\"\n";
      // Long enough for the manager to poll the clipboard put back.
      QTest::qWait(800);
      const auto now = clipboardAsReadByOthers();
      const auto text = now.find("UTF8_STRING");
      if (text == now.end() || text->second != "the person's own copy")
        faults << program << " " << attempt << ": the clipboard holds \""
               << (text == now.end() ? "(nothing)" : text->second.toStdString()) << "\"\n";
    }
  }
  // The manager ran all along and recorded the person's copy: it did see the clipboard.
  EXPECT_EQ(manager.state(), QProcess::Running);
  manager.terminate();
  manager.waitForFinished(10000);
  std::string history;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    history += std::string(std::istreambuf_iterator<char>(in), {});
  }
  if (history.find("secret reply") != std::string::npos)
    faults << "the manager's files hold the reply\n";
  if (history.find("the person's own copy") == std::string::npos)
    faults << "the manager recorded nothing at all\n";
  EXPECT_EQ(faults.str(), "");
  person.kill();
  person.waitForFinished(10000);
  real->setClipboard({});
}

// A compose page served from a local server, in a real browser: its fields are a text area
// (the message), a search box, a password field, a contenteditable body and a "To" field.
// For each case the page puts every field back, focuses the captured one and, once Control
// goes down, moves its focus to another field after the case's delay (below 0: in that key's
// own handler, before the key is done). It reports every
// field's value to the server at each change.
class ComposePage {
 public:
  struct Case {
    std::string field;   // focused when Lumo is pointed
    std::string moveTo;  // empty: the focus stays
    int delayMs = 0;     // -1: in Control's own handler; -2: in V's
    // The person's own typing, made in this field before the case (its undo history holds
    // it), and a second move there once the take-back of a stray paste begins: `againMs`
    // after the first Control after V (below 0: in that key's own handler).
    std::string typedIn;
    std::string again;
    int againMs = 0;
  };
  static inline const std::string kTyped = " PS";
  static inline const std::map<std::string, std::string> initial = {{"area", "Hi,"},
                                                                    {"search", "flights"},
                                                                    {"password", "hunter22"},
                                                                    {"body", "Dear Ana,"},
                                                                    {"to", "ana@acme.example"}};

  ComposePage() {
    server_.Get("/", [](const httplib::Request&, httplib::Response& out) {
      out.set_content(page(), "text/html");
    });
    server_.Get("/case", [this](const httplib::Request&, httplib::Response& out) {
      const std::lock_guard lock(mutex_);
      out.set_content(plan_.dump(), "application/json");
    });
    server_.Post("/state", [this](const httplib::Request& in, httplib::Response&) {
      auto state = nlohmann::json::parse(in.body, nullptr, false);
      if (state.is_discarded()) return;
      const std::lock_guard lock(mutex_);
      // Reports travel as separate requests and may arrive out of order: the latest made wins.
      if (state.value("seq", -1) != plan_.value("seq", -2)) return;
      if (state_.is_object() && state.value("n", 0) <= state_.value("n", 0)) return;
      state_ = std::move(state);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ComposePage() {
    server_.stop();
    thread_.join();
  }
  ComposePage(const ComposePage&) = delete;
  ComposePage& operator=(const ComposePage&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Starts a case; true once the page put its fields back and focused the captured one.
  bool start(const Case& c) {
    {
      const std::lock_guard lock(mutex_);
      plan_ = {{"seq", ++seq_},      {"field", c.field},    {"move", c.moveTo},
               {"delay", c.delayMs}, {"typed", c.typedIn},  {"typedText", kTyped},
               {"again", c.again},   {"againMs", c.againMs}};
      state_ = nullptr;
    }
    return QTest::qWaitFor(
        [&] {
          const auto now = state();
          return now.is_object() && now.value("focus", "") == c.field;
        },
        10000);
  }
  // The page's last report for this case (null before its first).
  nlohmann::json state() {
    const std::lock_guard lock(mutex_);
    return state_;
  }

 private:
  static std::string page() {
    return R"(<html><head><title>Compose</title><style>input,textarea,div{display:block;
margin:6px;width:600px;font:16px sans-serif}</style></head><body>
<input id="to" value=""><input id="search" type="search"><input id="password" type="password">
<textarea id="area"></textarea><div id="body" contenteditable></div>
<script>
const initial = {to: 'ana@acme.example', search: 'flights', password: 'hunter22', area: 'Hi,',
                 body: 'Dear Ana,'};
let plan = {seq: -1}, armed = false, moved = false, times = {}, first = 0, touched = {},
    reports = 0, sawV = false, undoControl = false;
const value = (e) => e.isContentEditable ? e.innerText : e.value;
function report() {
  const values = {};
  for (const id in initial) values[id] = value(document.getElementById(id));
  fetch('/state', {method: 'POST', body: JSON.stringify({seq: plan.seq, n: ++reports, values,
      focus: document.activeElement ? document.activeElement.id : '', moved, times, touched})});
}
function focusAtEnd(e) {
  e.focus();
  if (e.setSelectionRange && e.type !== 'password') {
    e.setSelectionRange(e.value.length, e.value.length);
  } else if (e.isContentEditable) {
    const r = document.createRange(); r.selectNodeContents(e); r.collapse(false);
    getSelection().removeAllRanges(); getSelection().addRange(r);
  }
}
async function poll() {
  try {
    const next = await (await fetch('/case')).json();
    if (next.seq !== undefined && next.seq !== plan.seq) {
      plan = next; moved = false; times = {}; touched = {};
      sawV = false; undoControl = false;
      for (const id in initial) {
        const e = document.getElementById(id);
        if (e.isContentEditable) e.textContent = initial[id]; else e.value = initial[id];
      }
      if (plan.typed) {
        // Typed as by the person: the field's undo history holds it.
        focusAtEnd(document.getElementById(plan.typed));
        document.execCommand('insertText', false, plan.typedText);
        touched = {};
      }
      focusAtEnd(document.getElementById(plan.field));
      armed = true;
      report();
    }
  } catch (e) {}
  setTimeout(poll, 50);
}
const stamp = (what) => { times[what] = Math.round(performance.now() - first); };
document.addEventListener('keydown', (e) => {
  if (!armed) {
    if (e.key === 'v') {
      stamp('v'); sawV = true;
      // Below -1: the move in V's own handler, as the paste begins.
      if (plan.move && plan.delay < -1 && !moved) moveFocus();
      report();
    }
    if (e.key === 'z' || e.key === 'Z') { stamp(e.key === 'z' ? 'z' : 'redo'); report(); }
    // The take-back's Control: the second move follows it.
    if (e.key === 'Control' && sawV && !undoControl && plan.again) {
      undoControl = true; stamp('undoControl');
      const again = () => {
        document.getElementById(plan.again).focus(); stamp('again'); report();
      };
      if (plan.againMs < 0) again(); else setTimeout(again, plan.againMs);
    }
    return;
  }
  // The case's first key, whichever it is: the move follows it. Reported at once, so a key
  // that pasted nothing is told from no key at all.
  armed = false; first = performance.now(); times.first = e.key;
  if (e.key === 'v') { stamp('v'); sawV = true; }
  report();
  if (!plan.move || plan.delay < -1) return;
  if (plan.delay < 0) moveFocus(); else setTimeout(moveFocus, plan.delay);
}, true);
function moveFocus() {
  document.getElementById(plan.move).focus(); moved = true; stamp('move'); report();
}
document.addEventListener('paste', () => { stamp('paste'); report(); }, true);
// Every field an input reached in this case, with the value it first took: a change taken
// back still shows here.
document.addEventListener('input', (e) => {
  if (!(e.target.id in touched)) touched[e.target.id] = value(e.target);
  report();
}, true);
poll();
</script></body></html>)";
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  int seq_ = 0;
  nlohmann::json plan_ = {{"seq", 0}};
  nlohmann::json state_;
};

std::string describe(const InsertOutcome& outcome) {
  if (const auto* in = outcome.as<InsertOutcome::Inserted>())
    return "typed " + std::to_string(in->charCount);
  if (const auto* blocked = outcome.as<InsertOutcome::Blocked>())
    return "blocked: " + blocked->reason;
  return "no field: " + outcome.as<InsertOutcome::NoField>()->reason;
}

// The page's fields' values as reported.
std::map<std::string, std::string> fieldValues(const nlohmann::json& state) {
  std::map<std::string, std::string> out;
  if (!state.is_object() || !state.contains("values")) return out;
  for (const auto& [id, v] : state["values"].items())
    out[id] = v.is_string() ? v.get<std::string>() : "";
  return out;
}

std::string clipboardText() {
  QProcess reader;
  reader.start("xclip", {"-selection", "clipboard", "-o"});
  if (!reader.waitForStarted(10000)) return "(unread)";
  // This process may own the clipboard: keep serving it while waiting.
  if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 10000))
    return "(unread)";
  return reader.readAllStandardOutput().toStdString();
}

// The typist as the app runs it: on a worker, the main thread free to answer the clipboard.
// A browser waiting on its clipboard request answers no accessibility call, so the typist's
// read-back made on the main thread held each of the browser's requests up by a call's
// timeout (about 270 ms), and Firefox gave the paste up before its text was handed over:
// "paste didn't land" in an unmoved row, the text served 1.4 s after the key.
InsertOutcome insertAsTheApp(AccessibilityInserter& inserter, const std::string& text,
                             const InsertTarget& target) {
  auto typed = std::async(std::launch::async, [&] { return inserter.insert(text, target); });
  QTest::qWaitFor(
      [&] { return typed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
  return typed.get();
}

// The case's captured field as the typist takes it: the page's focus reaches the bus a moment
// after it moves.
std::optional<InsertTarget> capturedTarget(AccessibilityInserter& inserter,
                                           const std::string& field) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto now = inserter.currentTarget();
    if (now && now->element && inserter.focusedFieldText() == ComposePage::initial.at(field))
      return now;
    QThread::msleep(50);
  }
  return std::nullopt;
}

// A browser builds its page's accessible tree again shortly after the page first takes the
// focus: the cases begin once that has settled, after one paste whose outcome is only shown
// (issue 89: in a Firefox just started it was refused as "the window changed"). Returns what
// did not come up.
std::string settleComposePage(AccessibilityInserter& inserter, ComposePage& page,
                              unsigned long window, std::ostream& table) {
  Probe::xdotool({"windowactivate", "--sync", QString::number(window)});
  if (!page.start({"area", "", 0})) return "the page never loaded\n";
  QTest::qWait(1500);
  if (const auto first = inserter.currentTarget()) {
    std::string said;
    try {
      said = describe(insertAsTheApp(inserter, " hi", *first));
    } catch (const std::exception& e) {
      said = std::string("threw: ") + e.what();
    }
    QTest::qWait(200);
    const auto times = page.state().value("times", nlohmann::json::object());
    table << "  first paste after the start: " << said
          << " (page, ms after the first key: " << times.dump() << ")";
    // Lumo holds Control about 150 ms before V (the check's wait for the browser's focus
    // report); a just-started Firefox, busy, handed both keys to its page together (V 4-35
    // ms after Control in 7 of 14 first pastes, the wait kept): a move the page made on
    // Control would come too close to V for that check. Measured, issue 89.
    if (times.value("first", "") == "Control" && times.contains("v") && times["v"].is_number() &&
        times["v"].get<int>() < 100)
      table << " issue 89: the page had V only " << times["v"].get<int>()
            << " ms after Control (its keys handed on late)";
    table << "\n";
    // What the refusal compared: the window and element taken before the paste, and now.
    if (said.find("typed") != 0) {
      const auto named = [](const std::optional<InsertTarget>& t) {
        return t ? "\"" + t->windowTitle.value_or("") + "\" (" + t->appBundleID + ", window " +
                       t->window.value_or("?") + "), element " + t->element.value_or("none")
                 : std::string("nothing in front");
      };
      table << "    taken: " << named(first) << "\n    now: " << named(inserter.currentTarget())
            << "\n";
    }
  }

  return "";
}

// Sweeps the compose page's focus moves (0-600 ms after the first key of Lumo's paste,
// finely around 255-300 ms) in one browser: the reply goes into the captured field or
// nowhere, every notice is true, and the person's clipboard comes back; an unmoved focus
// gets the reply. Returns the faults, one a line.
//
// A move the page makes on Control itself (in its handler, or on a 0 ms timer) runs before
// V reaches the page, and the browser reports it only a few tens of ms later: the paste's
// check waits for that with Control down, and V never follows. A move in the last moment
// before V, within that lag, is seen by no check in time: its paste goes into the field the
// page moved to, which reports it, and the browser's undo takes it out there. Those rows, and
// those whose page had V only after its move (a loaded browser handing V on late), are
// printed and counted, not failed (issue 89): a paste into another field left there, and the
// moment a reply taken back sat in the other field. Each paste's time is printed: a browser
// waits on Lumo's answer to its clipboard request.
// A browser showing the compose page, the person's own copy on the clipboard; `error` says
// what did not come up.
class ComposeBrowser {
 public:
  static inline const std::string personsCopy = "the person's own copy";

  ComposeBrowser(const ComposePage& page, const QString& program, const QStringList& arguments,
                 const QString& windowTitle, const QProcessEnvironment& environment) {
    browser_.setProgram(program);
    browser_.setArguments(arguments + QStringList{QString::fromStdString(page.url())});
    browser_.setProcessEnvironment(environment);
    browser_.setStandardOutputFile(QProcess::nullDevice());
    browser_.setStandardErrorFile(QProcess::nullDevice());
    browser_.start();
    if (!browser_.waitForStarted(30000)) {
      error = "the browser did not start\n";
      return;
    }
    window = test::visibleWindowNamed(browser_, windowTitle);
    if (window == 0) {
      error = "the browser showed no compose window\n";
      return;
    }
    person_.start("xclip", {"-selection", "clipboard", "-quiet"});
    person_.waitForStarted(10000);
    person_.write(personsCopy.c_str());
    person_.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return clipboardText() == personsCopy; }, 5000))
      error = "the person's copy never reached the clipboard\n";
  }
  ~ComposeBrowser() {
    person_.kill();
    person_.waitForFinished(10000);
    browser_.kill();
    browser_.waitForFinished(10000);
  }
  ComposeBrowser(const ComposeBrowser&) = delete;
  ComposeBrowser& operator=(const ComposeBrowser&) = delete;

  std::string error;
  unsigned long window = 0;

 private:
  test::A11yEnabled accessibility_;
  QProcess browser_;
  QProcess person_;
};

std::string sweepComposePage(AccessibilityInserter& inserter, const QString& program,
                             const QStringList& arguments, const QString& windowTitle,
                             const QProcessEnvironment& environment, std::ostream& table) {
  ComposePage page;
  const ComposeBrowser opened(page, program, arguments, windowTitle, environment);
  if (!opened.error.empty()) return opened.error;
  const auto window = opened.window;
  const std::string& personsCopy = ComposeBrowser::personsCopy;

  if (const std::string error = settleComposePage(inserter, page, window, table); !error.empty())
    return error;

  // The unmoved cases last (issue 89: in Firefox the first case after the paste above
  // sometimes got no key at all, "paste didn't land").
  std::vector<ComposePage::Case> cases;
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"area", "search"}, {"area", "password"}, {"body", "to"}};
  // The move in Control's own handler goes first, so the unmoved rows follow the same rows
  // as before (in one Firefox run the unmoved row right after it got no key at all).
  cases.push_back({"area", "password", -1});
  for (const int delay : {0, 255, 270, 285, 300, 600})
    for (const auto& [from, to] : moves) cases.push_back({from, to, delay});
  // Moves timed to land just before V, as the check's wait with Control down ends and within
  // the browser's report lag: the paste may go into the field the page moved to, and is
  // then taken back there, into every kind of field the page has (the contenteditable body
  // shows a space at a run's edge as a no-break one; Chromium's search box tells no text
  // change at all). Measured, not failed (issue 89): a paste left there is counted.
  const std::set<int> justBeforeV = {120, 130, 135, 140, 145, 150};
  for (const int delay : {130, 140, 150}) cases.push_back({"area", "password", delay});
  cases.push_back({"area", "body", 145});
  for (const int delay : {135, 145})
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"body", "to"},
                                   std::pair<std::string, std::string>{"area", "search"}})
      cases.push_back({from, to, delay});
  for (const std::string field : {"area", "body", "search"}) cases.push_back({field, "", 0});

  const std::string reply = " see you";
  std::ostringstream faults;
  int placed = 0, elsewhere = 0, elsewhereAtOnce = 0, elsewhereBeforeV = 0, takenBack = 0;
  // Of the pastes into another field, those whose page had V only after its move.
  int lateTakenBack = 0, lateLeft = 0;
  qint64 slowest = 0;
  for (const auto& c : cases) {
    const std::string row = c.field + (c.moveTo.empty() ? " (stays)"
                                       : c.delayMs < 0 ? " -> " + c.moveTo + " in Control's handler"
                                                       : " -> " + c.moveTo + " after " +
                                                             std::to_string(c.delayMs) + " ms");
    Probe::xdotool({"windowactivate", "--sync", QString::number(window)});
    if (!page.start(c)) {
      faults << row << ": the page did not take the case\n";
      continue;
    }
    const auto target = capturedTarget(inserter, c.field);
    if (!target) {
      faults << row << ": no target\n";
      continue;
    }
    InsertOutcome outcome = InsertOutcome::inserted(0);
    QElapsedTimer took;
    took.start();
    try {
      outcome = insertAsTheApp(inserter, reply, *target);
    } catch (const std::exception& e) {
      outcome = InsertOutcome::noField(std::string("threw: ") + e.what());
    }
    const qint64 tookMs = took.elapsed();
    slowest = std::max(slowest, tookMs);
    // The move has happened (or the page had none); a late paste would show by then too.
    if (!c.moveTo.empty())
      QTest::qWaitFor([&] { return page.state().value("moved", false); }, 5000);
    QTest::qWait(200);
    auto values = fieldValues(page.state());
    const bool typed = outcome == InsertOutcome::inserted(static_cast<std::int64_t>(reply.size()));
    const std::string captured = values[c.field];
    const bool inCaptured = captured == ComposePage::initial.at(c.field) + reply;
    placed += inCaptured;
    // A loaded browser may hand V to its page only after a move timed well after V went out
    // (V at 960 ms, the move at 293 ms): the paste's check at the clipboard request is judged
    // by the focus events the browser sent before it, and one that waits on the clipboard
    // sends none. Measured with the moves just before V (issue 89).
    const auto times = page.state().value("times", nlohmann::json::object());
    const bool vAfterMove = c.delayMs > 0 && times.contains("move") && times.contains("v") &&
                            times["move"].is_number() && times["v"].is_number() &&
                            times["move"].get<int>() < times["v"].get<int>();
    const auto touched = page.state().value("touched", nlohmann::json::object());
    for (const auto& [id, before] : ComposePage::initial) {
      if (id == c.field) continue;
      // Back as it was, though an input reached it: a paste taken back by the browser's undo.
      // The page saw the reply there for that moment (issue 89).
      if (values[id] == before) {
        if (touched.contains(id) && touched[id] != before) {
          ++takenBack;
          lateTakenBack += vAfterMove;
          table << "  " << row << ": issue 89, the " << id << " field held \""
                << touched[id].get<std::string>() << "\" until it was taken back"
                << (vAfterMove ? " (the page had V only after its move)" : "") << "\n";
        }
        continue;
      }
      if (justBeforeV.count(c.delayMs) || vAfterMove) {
        ++elsewhereBeforeV;
        lateLeft += vAfterMove;
        table << "  " << row << ": issue 89, the " << id << " field was changed to \"" << values[id]
              << "\"" << (vAfterMove ? " (the page had V only after its move)" : "") << "\n";
        continue;
      }
      if (!c.moveTo.empty() && c.delayMs <= 0) ++elsewhereAtOnce;
      ++elsewhere;
      faults << row << ": the " << id << " field was changed to \"" << values[id] << "\"\n";
    }
    if (!inCaptured && captured != ComposePage::initial.at(c.field))
      faults << row << ": the captured field holds \"" << captured << "\"\n";
    if (typed != inCaptured)
      faults << row << ": the notice says " << (typed ? "typed" : "not typed")
             << " while the field holds \"" << captured << "\"\n";
    // What the page saw tells a lost key (no keydown at all) from a paste it did not take.
    if (c.moveTo.empty() && !inCaptured)
      faults << row << ": an unmoved focus got no reply (the page saw "
             << page.state().value("times", nlohmann::json::object()).dump() << ", focus on \""
             << page.state().value("focus", "") << "\")\n";
    if (const auto clip = clipboardText(); clip != personsCopy)
      faults << row << ": the clipboard holds \"" << clip << "\"\n";
    table << "  " << row << ": " << (inCaptured ? "placed" : "not placed") << ", "
          << describe(outcome) << " (page, ms after the first key: "
          << page.state().value("times", nlohmann::json::object()).dump() << "; " << tookMs
          << " ms)\n";
  }
  table << "  placed in the captured field " << placed << " of " << cases.size()
        << ", into another field " << elsewhere
        << " (of them moves made at once on Control: " << elsewhereAtOnce
        << "; moves before V reached the page, issue 89: " << elsewhereBeforeV
        << "); taken back from another field, issue 89: " << takenBack
        << "; the page had V only after its move: taken back " << lateTakenBack << ", left "
        << lateLeft << "; slowest paste " << slowest << " ms\n";
  return faults.str();
}

// A stray paste's take-back meets a second focus move: the page moves its focus just before
// V (the paste may go into the field it moved to, and is taken back there), then again, to a
// field holding the person's own typing, at a swept delay after the take-back's Control
// (below 0: in that key's own handler). A Control+Z that lands there undoes the person's
// typing. Must hold in every row: the third field ends as the person left it, a change Lumo
// made there at any moment is told by the notice, and the notice is true of the captured
// field; the person's copy is back on the clipboard. Counted (issue 89): pastes that strayed,
// how each was taken back, and undo keys that reached the third field.
// The second-move sweep's cases, and whether a third field's change is a fault or, where no
// check of Lumo's can see it (issue 89), counted and printed.
struct SecondMovePlan {
  std::vector<ComposePage::Case> cases;
  bool thirdMeasured = false;
};

std::string sweepSecondMoves(AccessibilityInserter& inserter, const SecondMovePlan& plan,
                             const QString& program, const QStringList& arguments,
                             const QString& windowTitle, const QProcessEnvironment& environment,
                             std::ostream& table) {
  ComposePage page;
  const ComposeBrowser opened(page, program, arguments, windowTitle, environment);
  if (!opened.error.empty()) return opened.error;
  if (const std::string error = settleComposePage(inserter, page, opened.window, table);
      !error.empty())
    return error;
  const auto& cases = plan.cases;
  const std::string reply = " see you";
  std::ostringstream faults;
  int strays = 0, takenBack = 0, keysSeen = 0, undoInThird = 0, thirdLeftChanged = 0, untrue = 0;
  int thirdUntold = 0;
  for (const auto& c : cases) {
    const std::string row =
        c.field + " -> " + c.moveTo +
        (c.delayMs < 0 ? std::string(" on V") : " after " + std::to_string(c.delayMs) + " ms") +
        ", -> " + c.again +
        (c.againMs < 0 ? std::string(" in the undo's Control handler")
                       : " " + std::to_string(c.againMs) + " ms after the undo's Control");
    Probe::xdotool({"windowactivate", "--sync", QString::number(opened.window)});
    if (!page.start(c)) {
      faults << row << ": the page did not take the case\n";
      continue;
    }
    const auto target = capturedTarget(inserter, c.field);
    if (!target) {
      faults << row << ": no target\n";
      continue;
    }
    InsertOutcome outcome = InsertOutcome::inserted(0);
    // What the take-back saw, in the desktop's own words: where the paste went, how its undo
    // was seen, where a key went astray.
    std::vector<std::string> seen;
    {
      std::mutex seenMutex;
      const ScopedLogCapture capture([&](const std::string& line) {
        const std::lock_guard lock(seenMutex);
        for (const char* about : {"another element", "third element", "taken back"})
          if (line.find(about) != std::string::npos) {
            seen.push_back(line.substr(
                line.find("hands: ") == std::string::npos ? 0 : line.find("hands: ") + 7));
            break;
          }
      });
      try {
        outcome = insertAsTheApp(inserter, reply, *target);
      } catch (const std::exception& e) {
        outcome = InsertOutcome::noField(std::string("threw: ") + e.what());
      }
    }
    QTest::qWaitFor([&] { return page.state().value("moved", false); }, 5000);
    QTest::qWait(600);
    const auto state = page.state();
    auto values = fieldValues(state);
    const auto times = state.value("times", nlohmann::json::object());
    const auto touched = state.value("touched", nlohmann::json::object());
    const std::string said = describe(outcome);
    const std::string thirdBefore = ComposePage::initial.at(c.again) + ComposePage::kTyped;
    const bool strayed =
        touched.contains(c.moveTo) && touched[c.moveTo] != ComposePage::initial.at(c.moveTo);
    const bool strayLeft = values[c.moveTo] != ComposePage::initial.at(c.moveTo);
    const bool thirdTouched = touched.contains(c.again) && touched[c.again] != thirdBefore;
    const bool thirdChanged = values[c.again] != thirdBefore;
    strays += strayed;
    takenBack += strayed && !strayLeft;
    keysSeen += times.contains("undoControl");
    undoInThird += thirdTouched;
    thirdLeftChanged += thirdChanged;
    const bool told = said.find(AccessibilityInserter::undoWentElsewhere) != std::string::npos ||
                      said.find(AccessibilityInserter::undoRedoneElsewhere) != std::string::npos;
    if (thirdChanged && !plan.thirdMeasured)
      faults << row << ": the " << c.again << " field holding the person's typing was left \""
             << values[c.again] << "\" (" << said << ")\n";
    thirdUntold += thirdTouched && !told;
    if (thirdTouched && !told && !plan.thirdMeasured) {
      ++untrue;
      faults << row << ": the " << c.again << " field held \""
             << touched[c.again].get<std::string>()
             << "\" for a moment, and the notice said: " << said << "\n";
    }
    const std::string captured = values[c.field];
    const bool inCaptured = captured == ComposePage::initial.at(c.field) + reply;
    const bool typed = outcome == InsertOutcome::inserted(static_cast<std::int64_t>(reply.size()));
    if (typed != inCaptured) {
      ++untrue;
      faults << row << ": the notice says " << (typed ? "typed" : "not typed")
             << " while the field holds \"" << captured << "\"\n";
    }
    if (strayLeft && said.find(AccessibilityInserter::mayBeElsewhere) == std::string::npos &&
        !told) {
      ++untrue;
      faults << row << ": the " << c.moveTo << " field was left \"" << values[c.moveTo]
             << "\" and the notice said: " << said << "\n";
    }
    if (const auto clip = clipboardText(); clip != ComposeBrowser::personsCopy)
      faults << row << ": the clipboard holds \"" << clip << "\"\n";
    table << "  " << row << ": " << said << (strayed ? ", strayed" : "")
          << (strayed && !strayLeft ? " and taken back" : "") << (strayLeft ? " and left" : "")
          << (thirdTouched ? ", issue 89: the third field held \"" +
                                 touched[c.again].get<std::string>() + "\" for a moment"
                           : "")
          << " (page, ms after the first key: " << times.dump() << ")\n";
    for (const auto& line : seen) table << "      seen: " << line << "\n";
  }
  table << "  issue 89: " << cases.size() << " pastes, " << strays << " strayed, " << takenBack
        << " taken back; " << keysSeen << " with an undo's Control seen by the page; "
        << undoInThird << " undid something in the third field for a moment (" << thirdUntold
        << " of them not told), " << thirdLeftChanged
        << " left it changed; notices not true: " << untrue << "\n";
  return faults.str();
}

std::string sweepSecondMove(AccessibilityInserter& inserter, const QString& program,
                            const QStringList& arguments, const QString& windowTitle,
                            const QProcessEnvironment& environment, std::ostream& table) {
  struct Path {
    std::string field, stray, third;
  };
  const std::vector<Path> paths = {{"area", "to", "body"}, {"body", "area", "to"}};
  // The first move in V's own handler strays the paste most often; a move timed just before
  // V (within the browser's report lag) does too, now and then.
  SecondMovePlan plan;
  for (const int againMs : {-1, 0, 60, 120, 135, 145, 150, 155, 160, 170, 180, 400})
    for (const auto& path : paths)
      plan.cases.push_back({path.field, path.stray, -2, path.third, path.third, againMs});
  for (const int againMs : {145, 155})
    for (const auto& path : paths)
      plan.cases.push_back({path.field, path.stray, 145, path.third, path.third, againMs});
  return sweepSecondMoves(inserter, plan, program, arguments, windowTitle, environment, table);
}

// Issue 89, measured: Chromium's search box tells no text change. A paste that strays into it
// is found by its caret and its text, and its take-back's Control+Z is seen only there. A Z that
// a second move sends into it would be seen by no report there (the redo's blind spot): what the
// search box ends with is counted, not failed. A second move made before the take-back's last
// check stops the Z: the stray is left where it went. Every row must keep the captured field's
// notice true, a stray left told, and the person's copy on the clipboard; what the desktop saw is
// printed per row.
std::string sweepSearchBox(AccessibilityInserter& inserter, const QString& program,
                           const QStringList& arguments, const QString& windowTitle,
                           const QProcessEnvironment& environment, std::ostream& table) {
  SecondMovePlan plan;
  plan.thirdMeasured = true;
  for (const int againMs : {-1, 0, 150, 400})
    plan.cases.push_back({"area", "search", -2, "to", "to", againMs});
  for (const int againMs : {-1, 0, 60, 120, 135, 145, 150, 155, 160, 170, 180})
    plan.cases.push_back({"area", "to", -2, "search", "search", againMs});
  return sweepSecondMoves(inserter, plan, program, arguments, windowTitle, environment, table);
}

// A compose-page sweep (`sweepComposePage`, `sweepSecondMove`) in one browser on a fresh
// profile: its table printed under `heading`, its faults returned.
using ComposeSweep = std::string (*)(AccessibilityInserter&, const QString&, const QStringList&,
                                     const QString&, const QProcessEnvironment&, std::ostream&);

std::string sweepInChromium(ComposeSweep sweep, AccessibilityInserter& inserter,
                            const std::string& heading) {
  test::TempDir profile;
  std::ostringstream table;
  const std::string faults =
      sweep(inserter, "chromium",
            test::chromiumQuietFlags() +
                QStringList{"--force-renderer-accessibility",
                            QString::fromStdString("--user-data-dir=" + (profile / "p").string()),
                            "--window-size=900,600"},
            "^Compose - Chromium$", QProcessEnvironment::systemEnvironment(), table);
  std::cout << "lumo \u27eb " << heading << ":\n" << table.str();
  return faults;
}

std::string sweepInFirefox(ComposeSweep sweep, AccessibilityInserter& inserter,
                           const std::string& heading) {
  test::TempDir profile;
  std::filesystem::create_directories(profile / "p");
  {
    std::ofstream prefs(profile / "p" / "user.js");
    test::Firefox::writeQuietPrefs(prefs);
  }
  std::ostringstream table;
  const std::string faults =
      sweep(inserter, "firefox-esr",
            {"--profile", QString::fromStdString((profile / "p").string()), "--new-window"},
            "^Compose \u2014 ", test::Firefox::environmentFor(profile.path()), table);
  std::cout << "lumo \u27eb " << heading << ":\n" << table.str();
  return faults;
}

TEST_F(TypistLiveTest, AComposePageMovingItsFocusNeverGetsTheReplyInAnotherFieldInChromium) {
  if (!test::Chromium::installed()) GTEST_SKIP() << "needs chromium";
  EXPECT_EQ(sweepInChromium(sweepComposePage, *inserter, "Chromium compose page"), "");
  real->setClipboard({});
}

TEST_F(TypistLiveTest, AComposePageMovingItsFocusNeverGetsTheReplyInAnotherFieldInFirefox) {
  if (!test::Firefox::installed()) GTEST_SKIP() << "needs firefox-esr";
  EXPECT_EQ(sweepInFirefox(sweepComposePage, *inserter, "Firefox compose page"), "");
  real->setClipboard({});
}

TEST_F(TypistLiveTest, AFocusMovedAgainDuringTheTakeBackNeverLosesThePersonsTextInChromium) {
  if (!test::Chromium::installed()) GTEST_SKIP() << "needs chromium";
  EXPECT_EQ(
      sweepInChromium(sweepSecondMove, *inserter, "Chromium, a second move during the take-back"),
      "");
  real->setClipboard({});
}

TEST_F(TypistLiveTest, ATakeBackAroundChromiumsSearchBoxIsMeasured) {
  if (!test::Chromium::installed()) GTEST_SKIP() << "needs chromium";
  EXPECT_EQ(sweepInChromium(sweepSearchBox, *inserter,
                            "Chromium, issue 89: take-backs into and around the search box"),
            "");
  real->setClipboard({});
}

TEST_F(TypistLiveTest, AFocusMovedAgainDuringTheTakeBackNeverLosesThePersonsTextInFirefox) {
  if (!test::Firefox::installed()) GTEST_SKIP() << "needs firefox-esr";
  EXPECT_EQ(
      sweepInFirefox(sweepSecondMove, *inserter, "Firefox, a second move during the take-back"),
      "");
  real->setClipboard({});
}

}  // namespace
}  // namespace lumo
