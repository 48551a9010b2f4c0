#include "app/platform/inserter/ClipboardHygiene.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include "app/platform/inserter/LinuxDesktopAccess.hpp"
#include "app/testing/QtApp.hpp"

namespace lumo {
namespace {

// Another clipboard owner: xclip takes the selection before its first process exits and
// keeps serving it until someone else takes it.
bool xclipCopy(const QByteArray& data, const QString& type = "text/plain") {
  QProcess xclip;
  xclip.start("xclip", {"-selection", "clipboard", "-t", type});
  if (!xclip.waitForStarted(10000)) return false;
  xclip.write(data);
  xclip.closeWriteChannel();
  return xclip.waitForFinished(10000) && xclip.exitCode() == 0;
}

QString clipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

struct ClipboardHygieneTest : ::testing::Test {
  void SetUp() override {
    if (!std::getenv("LUMO_TEST_DISPLAY"))
      GTEST_SKIP() << "needs the test session (scripts/run-tests)";
    test::qtApp();
  }
  // Taking the selection back ends any xclip still serving it.
  void TearDown() override { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }
};

TEST_F(ClipboardHygieneTest, ClearsItsOwnTextAfterTheDelay) {
  ClipboardHygiene::write("reply body", 1);
  EXPECT_EQ(clipboardText(), "reply body");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->hasFormat(ClipboardHygiene::concealed));
  EXPECT_TRUE(QTest::qWaitFor([] { return clipboardText().isEmpty(); }, 20000));
}

TEST_F(ClipboardHygieneTest, LeavesTheOperatorsLaterCopyAlone) {
  ClipboardHygiene::write("reply body", 1);
  ASSERT_TRUE(xclipCopy("operator's copy"));
  QTest::qWait(1500);  // past the delay: the scheduled clear has run
  EXPECT_EQ(clipboardText(), "operator's copy");
}

TEST_F(ClipboardHygieneTest, TheTypistReadsAnotherOwnersFormats) {
  ASSERT_TRUE(xclipCopy("<b>rich</b>", "text/html"));
  // Qt learns of the new owner from an X event.
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->mimeData()->hasFormat("text/html"); }, 20000));
  LinuxDesktopAccess desktop(nullptr, DesktopEntryIndex{});
  const auto contents = desktop.clipboard().value_or(ClipboardContents{});
  const auto html = std::find_if(contents.begin(), contents.end(),
                                 [](const auto& f) { return f.mimeType == "text/html"; });
  ASSERT_NE(html, contents.end());
  EXPECT_EQ(html->data, "<b>rich</b>");
  // Put back by the typist, the formats survive the other owner's exit.
  desktop.setClipboard(contents);
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/html"), "<b>rich</b>");
}

}  // namespace
}  // namespace lumo
