/*
 * Feeds made-up pills to a real ActivityToast and checks where the stack rests, which pills get a
 * recede timer, what clicks and concealment do, and what the PNG dump writes. Positions are
 * measured against the primary screen's available area, with resting places read once isMoving()
 * is false or with motion reduced. The fixture collects log lines in logged and clears the stack
 * after each test. The last test does without the fixture and reads pixel alpha from two kinds of
 * pill.
 */
#include "app/island/ActivityToast.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/island/Motion.hpp"
#include "app/island/ReopenPill.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Log.hpp"

namespace lumo {
namespace {

ToastPill pill(std::string id, ToastPill::State state = ToastPill::State::began,
               bool clickable = false) {
  ToastPill p;
  p.id = id;
  p.state = state;
  p.text = "working on " + id;
  p.clickable = clickable;
  return p;
}

class ToastTest : public ::testing::Test {
 protected:
  // close() only schedules deletions, so the pending ones are carried out here by hand; otherwise
  // widgets would linger into the next test.
  ~ToastTest() override {
    toasts.clearAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Declared first because widgets need the application to exist; toasts comes last and so is
  // destroyed before the log capture.
  QApplication& app = test::qtApp();
  std::vector<std::string> logged;
  ScopedLogCapture capture{[this](const std::string& line) { logged.push_back(line); }};
  ActivityToast toasts;
};

TEST_F(ToastTest, NewestLowestTwoHighAboveTheBottom) {
  toasts.handle(pill("a"));
  toasts.handle(pill("b"));
  toasts.handle(pill("c"));
  EXPECT_EQ(toasts.view("a"), nullptr);  // evicted
  ASSERT_NE(toasts.view("c"), nullptr);
  // The newest rises 6 into place while the older one glides up.
  const QRect avail0 = QGuiApplication::primaryScreen()->availableGeometry();
  // bottom() + 1 is the true lower edge. No event loop has run yet, so the pill still sits 6 below
  // its resting place.
  EXPECT_EQ(toasts.view("c")->geometry().bottom() + 1, avail0.bottom() + 1 - 22 + 6);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts.isMoving(); }, 5000));
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect newest = toasts.view("c")->geometry();
  const QRect older = toasts.view("b")->geometry();
  EXPECT_EQ(newest.bottom() + 1, avail.bottom() + 1 - 22);
  EXPECT_EQ(older.bottom() + 1 + 8, newest.top());
  // Halving whole pixels can put the centre one off.
  EXPECT_NEAR(newest.center().x(), avail.center().x(), 1);
  EXPECT_GE(newest.width(), 180);
  EXPECT_GE(newest.height(), 34);

  // An update keeps its place and swaps its look; only finished pills recede.
  EXPECT_FALSE(toasts.recedeMs("b"));
  // The text is the same as before, so size and place must not change even though the pill isn't
  // the newest.
  toasts.handle(pill("b", ToastPill::State::succeeded));
  EXPECT_EQ(toasts.view("b")->geometry(), older);
  EXPECT_EQ(toasts.recedeMs("b"), 2500);
  toasts.handle(pill("c", ToastPill::State::failed));
  EXPECT_EQ(toasts.recedeMs("c"), 8000);
  // Beginning again has to cancel the 8 s timer just set.
  toasts.handle(pill("c", ToastPill::State::began));
  EXPECT_FALSE(toasts.recedeMs("c"));
}

TEST_F(ToastTest, UnderReducedMotionPillsAppearInPlace) {
  Motion::setReducedSource([] { return true; });
  toasts.handle(pill("a"));
  toasts.handle(pill("b"));
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_FALSE(toasts.isMoving());
  EXPECT_EQ(toasts.view("b")->geometry().bottom() + 1, avail.bottom() + 1 - 22);
  EXPECT_EQ(toasts.view("a")->geometry().bottom() + 1 + 8, toasts.view("b")->geometry().top());
  // The source is set on Motion, not on the fixture, so it is taken away again for the tests that
  // follow.
  Motion::setReducedSource(nullptr);
}

TEST_F(ToastTest, ClicksConcealmentAndFreeze) {
  std::vector<std::string> opened;
  toasts.onOpen = [&](const std::string& id) { opened.push_back(id); };
  toasts.handle(pill("plain"));
  toasts.handle(pill("target", ToastPill::State::began, true));
  QTest::mouseClick(toasts.view("plain"), Qt::LeftButton);
  QTest::mouseClick(toasts.view("target"), Qt::LeftButton);
  // A press runs its handler through a zero timer, so nothing has opened until events are
  // processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, std::vector<std::string>{"target"});
  // Gone from the lookup at once, though its widget may still be fading.
  EXPECT_EQ(toasts.view("target"), nullptr);
  ASSERT_NE(toasts.view("plain"), nullptr);

  toasts.concealmentCheck = [] { return SuppressConcealment::Reason::screenShare; };
  toasts.handle(pill("hidden"));
  EXPECT_EQ(toasts.view("hidden"), nullptr);
  EXPECT_EQ(logged.back(),
            "lumo ⟫ privacy: concealed a toast (screen is being shared) — nothing rendered");
  toasts.concealmentCheck = nullptr;

  toasts.freezeForPreview = true;
  // A succeeded pill would normally get 2500 ms; frozen, it gets no timer.
  toasts.handle(pill("frozen", ToastPill::State::succeeded));
  EXPECT_FALSE(toasts.recedeMs("frozen"));
  toasts.clearAll();
  EXPECT_TRUE(toasts.queue().isEmpty());
  EXPECT_EQ(toasts.view("plain"), nullptr);
}

TEST_F(ToastTest, DumpWritesOnePngPerPill) {
  QTemporaryDir dir;
  ToastPill html = pill("x1");
  html.text = "<b>not bold</b>";
  toasts.handle(html);
  EXPECT_EQ(toasts.view("x1")->label().textFormat(), Qt::PlainText);
  // Two pills fit, so x1 isn't evicted and the count of 1 comes from the skipped name alone.
  toasts.handle(pill("../escape"));
  EXPECT_EQ(toasts.dumpPNG("toast", dir.path()), 1);  // the unsafe name writes nothing
  EXPECT_EQ(QImageReader(dir.filePath("toast-x1.png")).format(), "png");
  // rfind with position 0 tests for a prefix; the size that follows depends on the font.
  EXPECT_EQ(logged.back().rfind("lumo ⟫ toast-debug: wrote toast-x1.png (", 0), 0u);
}

// Panels are opaque: under a compositor a pill's window is clear (translucent) around its
// rounding only, so the pill's own material must hide whatever lies behind it.
TEST(IslandPills, TheirMaterialIsOpaque) {
  test::qtApp();
  ActivityToastPillView toast(pill("a"));
  ReopenPillView reopen(3, [] {});
  for (QWidget* view : std::initializer_list<QWidget*>{&toast, &reopen}) {
    SCOPED_TRACE(view->metaObject()->className());
    // Set by hand so that the corner check doesn't depend on whether a compositor runs.
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->resize(view->sizeHint().expandedTo(QSize(160, 30)));
    const QImage image = view->grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The middle of the left half: inside the rounding, clear of the centred words.
    const QPoint at(image.width() / 4, image.height() / 2);
    EXPECT_EQ(qAlpha(image.pixel(at)), 255) << at.x() << "," << at.y();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the rounding's corner is painted";
  }
}

}  // namespace
}  // namespace lumo
