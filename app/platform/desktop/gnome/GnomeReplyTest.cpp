// "Draft reply" through the running app on the GNOME test desktop, offline: the day card's
// row drafts through the local model server, and the reply goes into a native GTK field
// that takes text only by keys, so the desktop asks the operator for the keyboard first.
#include "app/platform/desktop/gnome/test/LumoOnGnome.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/portal/test/GnomePrompt.hpp"
#include "app/testing/Probe.hpp"
#include "app/testing/ShownNames.hpp"
#include "kit/base/Text.hpp"

namespace lumo {
namespace {

using test::LaunchedLumo;
using test::Probe;
using test::PromptAnswer;

std::string hex(const std::optional<std::string>& text) {
  return text ? QByteArray::fromStdString(*text).toHex().toStdString() : "(no answer)";
}

class GnomeReplyTest : public test::LumoOnGnomeTest {
 protected:
  void SetUp() override {
    LumoOnGnomeTest::SetUp();
    if (!ready()) return;
    field_ = std::make_unique<Probe>(QStringList{"--title", "Acme renewal", "--paste-only",
                                                 QString::fromStdString(kPrior), "--focus-edit"},
                                     LUMO_GTK_PROBE);
    ASSERT_TRUE(field_->ok());
    ASSERT_TRUE(test::bringToFront(*keyboard, field_->pid()));
    startLumo();
  }

  // The operator, in the field's window with its caret shown (the bus names the field
  // focused), summons the day and presses Return on its one row once the card holds the
  // keyboard: active, and the X window mutter sends the keys to (Qt calls the card active a
  // moment before mutter names it; a key in between goes to the field's window). As a person
  // would, they summon it again when the card lost the keyboard, and press again when the
  // key did nothing.
  void draftReplyFromTheDayCard() {
    const auto acted = [&] { return text::contains(output(), "drafting: a day-card row acts"); };
    const auto holdsKeys = [&] {
      return test::isActive(lumoPid()) && test::xActivePid() == lumoPid();
    };
    const auto keysWent = [&] {
      return "(Lumo " + std::to_string(lumoPid()) +
             " active: " + std::to_string(test::isActive(lumoPid())) +
             "; mutter sends keys to the X window of pid " + std::to_string(test::xActivePid()) +
             ")\n" + output();
    };
    for (int attempt = 0; attempt < 3 && !acted(); ++attempt) {
      if (!holdsKeys()) {
        ASSERT_TRUE(test::bringToFront(*keyboard, field_->pid()));
        QElapsedTimer caret;
        caret.start();
        int asked = 0;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ++asked, test::holdsFocusedField(field_->pid()); }, kWait))
            << "the field's window came to the front without a focused field";
        std::printf(
            "lumo \u27eb the field showed focused %lld ms after its window came to the "
            "front (asked %d times)\n",
            static_cast<long long>(caret.elapsed()), asked);
        summonLumo();
        if (HasFatalFailure()) return;
      }
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return holdsKeys() && test::shows(lumoPid(), "Draft reply"); }, kWait))
          << "no day card with the reply's row took the keyboard " << keysWent();
      ASSERT_TRUE(keyboard->tap(0xff0d));
      (void)QTest::qWaitFor(acted, 15000);
    }
    ASSERT_TRUE(acted()) << "Return on the card's row did nothing " << keysWent();
    // The row drafts on a worker (unless the card's prewarm already did).
    ASSERT_TRUE(QTest::qWaitFor([&] { return lumo_->model().draftsAnswered() > 0; }, kWait))
        << "the local model drafted nothing\n"
        << output();
  }

  std::unique_ptr<Probe> field_;
};

// The operator allows the keyboard: the reply arrives in the field byte for byte. Should the
// portal's back-end lose the session as its dialog closes (GNOME 43's crashes now and then:
// SIGSEGV after a GLib-CRITICAL for a null object path, at the answer), the desktop asks once
// more with a notice, and the operator allows again.
// At load the card asks again for the keyboard after the field's window let go of it, and
// that read names no field: the field read at the summon still gets the reply.
TEST_F(GnomeReplyTest, TheAllowedKeysTypeTheLocalModelsReply) {
  if (!ready()) return;
  PromptAnswer answer("Remote desktop", {"Allow remote interaction"}, "Share", 2);
  draftReplyFromTheDayCard();
  if (HasFatalFailure()) return;
  std::optional<std::string> text;
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return (text = field_->fieldText()) == kPrior + kReply; }, kWait))
      << hex(text) << " is not " << hex(kPrior + kReply) << "\n"
      << output();
  EXPECT_TRUE(answer.answered());
  // A second prompt comes only with the notice saying why.
  if (answer.answers() > 1) {
    EXPECT_TRUE(text::contains(output(), "the desktop asks the operator once more")) << output();
  }
}

// The operator refuses: nothing is typed, Lumo says what happened and the reply waits on the
// clipboard for the operator to paste.
TEST_F(GnomeReplyTest, ARefusedPromptTypesNothingAndCopiesTheReply) {
  if (!ready()) return;
  PromptAnswer answer("Remote desktop", {}, "Cancel");
  draftReplyFromTheDayCard();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered(); }, kWait)) << output();
  // The typist gives up for want of keys, and the flow copies the reply with a notice that
  // says so (its text names the reply's company, so the log says only that one went up).
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return text::contains(output(), "the reply was not typed: write: fallbackFailed"); },
      kWait))
      << output();
  EXPECT_TRUE(text::contains(output(), "no event source")) << output();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return text::contains(output(), "island: notice for"); }, kWait))
      << output();
  // The compositor takes Lumo's clipboard up from XWayland a moment after it is set.
  std::string copied;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (copied = QGuiApplication::clipboard()->text().toStdString()) == kReply; },
      10000))
      << hex(copied) << " is not " << hex(kReply);
  EXPECT_EQ(hex(field_->fieldText()), hex(kPrior));
}

}  // namespace
}  // namespace lumo
