// The preview entries inside a launched delegate, on the test display.
#include "kit/memory/FileMemoryStore.hpp"
#include "kit/memory/ResolutionLedger.hpp"
#include "kit/model/UsageLedger.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "app/AppDelegate.hpp"
#include "app/cards/HudCard.hpp"
#include "app/cards/InterstitialCard.hpp"
#include "app/cards/LedgerCardView.hpp"
#include "app/drafting/DraftReviewCard.hpp"
#include "app/island/ActivityToast.hpp"
#include "app/island/AppDelegate+Island.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/testing/PreviewLaunch.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/base/Files.hpp"
#include "kit/base/test/TempDir.hpp"

namespace fs = std::filesystem;

namespace lumo {
namespace {

using AppDelegatePreviewTest = test::PreviewLaunch;

TEST_F(AppDelegatePreviewTest, EachNameShowsItsSurfaceInTheDrawer) {
  const auto title = [this] {
    HudCard* card = hosted<HudCard>();
    return card ? card->model().title() : std::string("<none>");
  };
  AppDelegate& app = launch("full");
  app.dispatchPreview("empty");
  EXPECT_EQ(app.island()->presenter().lastText(),
            "Lumo is warming up\nWatching your day \u2014 first read in a couple of hours.");
  app.dispatchPreview("done");
  ASSERT_NE(hosted<HudCard>(), nullptr);
  EXPECT_EQ(title(), "Good afternoon");
  EXPECT_TRUE(hosted<HudCard>()->doneBlock()->isVisibleTo(hosted<HudCard>()));
  // Names are exact: these show the full card.
  for (const char* name : {"Done", "done ", "healthy", "cer", "anything"}) {
    app.dispatchPreview(name);
    EXPECT_EQ(title(), "Good afternoon \u2014 6 need you") << name;
  }
  app.dispatchPreview("waiting");
  EXPECT_EQ(title(), "Good afternoon \u2014 1 needs you");
  app.dispatchPreview("day-recent-call");
  EXPECT_EQ(title(), "Good morning \u2014 1 needs you");
  app.dispatchPreview("precision");
  EXPECT_EQ(title(), "Good afternoon \u2014 1 needs you");

  app.island()->presenter().hide();
  app.dispatchPreview("ledger");
  EXPECT_NE(hosted<LedgerCardView>(), nullptr);
  app.island()->presenter().hide();
  app.dispatchPreview("swap");
  EXPECT_NE(hosted<InterstitialCard>(), nullptr);
  app.island()->presenter().hide();
  app.dispatchPreview("draft-review");
  ASSERT_NE(hosted<DraftReviewCard>(), nullptr);
  EXPECT_EQ(hosted<DraftReviewCard>()->currentText().size(), 178u);
}

TEST_F(AppDelegatePreviewTest, SeedingPreviewsAddOnEveryRun) {
  AppDelegate& app = launch("full");
  const auto count = [&] {
    FileMemoryStore store(app.workspace());
    std::size_t n = 0;
    for (const char* space : {"vantry", "orbisa", "halden-labs", "quillmar", "brightwell"}) {
      n += store.commitments(space).size();
    }
    return n;
  };
  app.presentPreview("full");
  EXPECT_EQ(count(), 6u);
  app.presentPreview("cite");
  EXPECT_EQ(count(), 12u);
  app.presentPreview("receipt");
  app.presentPreview("receipt");
  app.presentPreview("receipt-empty");
  EXPECT_EQ(UsageLedger(app.workspace()).all().size(), 6u);
  EXPECT_EQ(ResolutionLedger(app.workspace()).all().size(), 4u);
}

TEST_F(AppDelegatePreviewTest, TheDrawerImageIsTakenOnlyOfAHostedCard) {
  AppDelegate& app = launch("full");
  app.dispatchPreview("full");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(drawerImage("full")); }, 10000));

  // While the screen is shared the card is concealed: nothing hosted, no image.
  QWidget meeting;
  ASSERT_TRUE(shareScreen(meeting, "waiting"));
  fs::remove(drawerImage("waiting"));
  QTest::qWait(3500);
  EXPECT_FALSE(fs::exists(drawerImage("waiting")));
}

// Notes the states a toast pill draws at full strength, each change once.
class PaintedStates : public QObject {
 public:
  std::vector<ToastPill::State> seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* view = qobject_cast<ActivityToastPillView*>(watched);
    if (event->type() == QEvent::Paint && view && view->windowOpacity() >= 0.99 &&
        (seen.empty() || seen.back() != view->pill().state)) {
      seen.push_back(view->pill().state);
    }
    return false;
  }
};

// A loaded machine runs the loop late: the "done" toast still draws its spinner before its
// tick, where an event sent on a clock replaced the first state before it was ever drawn.
TEST_F(AppDelegatePreviewTest, AToastPreviewShowsEachStateBeforeTheNext) {
  AppDelegate& app = launch("toast-done");
  PaintedStates painted;
  qApp->installEventFilter(&painted);
  app.dispatchPreview("toast-done");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the loop blocked
  const bool written =
      QTest::qWaitFor([&] { return fs::exists(temp("toast-done-preview-done.png")); }, 20000);
  qApp->removeEventFilter(&painted);
  ASSERT_TRUE(written);
  using State = ToastPill::State;
  EXPECT_EQ(painted.seen, (std::vector<State>{State::began, State::succeeded}));
}

}  // namespace
}  // namespace lumo
