#include "app/island/ScrollAreaAccessible.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeView>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/island/FrameTicker.hpp"
#include "app/island/IslandCard.hpp"
#include "app/island/NotchIsland.hpp"
#include "app/island/NotchPanel.hpp"
#include "app/island/ReopenPill.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/Takeover.hpp"
#include "app/testing/NullSystemLog.hpp"
#include "app/testing/QtApp.hpp"
#include "kit/ui-models/StripPaint.hpp"
#include "kit/ui-models/SurfacePresenter.hpp"

namespace lumo {
namespace {

class SizedCard final : public IslandCard {
 public:
  explicit SizedCard(QSize size) : size_(size) { setFixedSize(size); }
  QSize sizeHint() const override { return size_; }

 private:
  QSize size_;
};

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ScrollAreaAccessibleTest : public ::testing::Test {
 protected:
  void SetUp() override { ScrollAreaAccessible::install(); }
  ~ScrollAreaAccessibleTest() override { flushDeletes(); }

  // What a client of the accessibility bus does: it counts the children while the scroll bar
  // shows, the bar hides (`shrink`), and it asks for every child it counted.
  void asksForTheChildrenItCountedBefore(QAbstractScrollArea& area,
                                         const std::function<void()>& shrink,
                                         const std::string& name) {
    SCOPED_TRACE(name);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(area.verticalScrollBar()->isVisible()) << "the content does not scroll";
    const int counted = face->childCount();
    ASSERT_GE(counted, 2) << "the viewport and the scroll bar";

    shrink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.verticalScrollBar()->isVisible(); }, 5000))
        << "the scroll bar stays";
    const int now = face->childCount();
    ASSERT_LT(now, counted);
    for (const int index : {counted - 1, counted, counted + 1, 1000, -1}) {
      if (index >= 0 && index < now) continue;
      EXPECT_EQ(face->child(index), nullptr) << "child " << index << " of " << now;
    }
    // The children still there answer in step with their parent.
    for (int i = 0; i < now; ++i) {
      QAccessibleInterface* child = face->child(i);
      ASSERT_NE(child, nullptr) << "child " << i;
      EXPECT_EQ(face->indexOfChild(child), i);
      ASSERT_NE(child->parent(), nullptr);
      EXPECT_EQ(child->parent()->object(), &area);
    }
    EXPECT_EQ(face->childAt(-50000, -50000), nullptr);
  }

  QApplication& app = test::qtApp();  // before any widget
  double t = 0;
};

// A scroll bar that hides between a count and the asks left Qt's own interface reading past
// the end of its list (a crash of the whole app under a screen reader or the window lister).
TEST_F(ScrollAreaAccessibleTest, AChildAskedPastTheEndIsNone) {
  {
    QScrollArea plain;
    plain.setObjectName("plain");
    plain.resize(200, 120);
    auto* content = new QLabel("rows");
    content->setFixedSize(180, 800);
    plain.setWidget(content);
    plain.show();
    asksForTheChildrenItCountedBefore(
        plain, [&] { content->setFixedSize(180, 40); }, "a plain scroll area");
  }
  {
    // The drawer: a card taller than the screen, replaced by one that fits.
    ManualTimerQueue timers;
    test::NullSystemLog systemLog;
    NotchIsland drawer;
    ReopenPill pill;
    SurfacePresenter presenter{timers, systemLog};
    drawer.notchAnchor = [] {
      return std::optional(StripPaint::anchorRect(ScreenSpace::metrics(ScreenSpace::mainScreen()),
                                                  IslandContent::hidden(), 0));
    };
    presenter.setHost(&drawer);
    presenter.setPillHost(&pill);
    const auto settle = [&] {
      for (int i = 0; i < 600 && !drawer.progress().isSettled(); ++i)
        drawer.ticker().tick(t += 1.0 / 120);
      drawer.ticker().tick(t += 1.0 / 120);
    };
    ASSERT_TRUE(
        presenter.showCard(*new SizedCard({420, 4000}), SurfaceRank::decision, INFINITY, [] {}));
    settle();
    auto* scroll = drawer.panel().findChild<QScrollArea*>("notchDrawerScroll");
    ASSERT_NE(scroll, nullptr);
    asksForTheChildrenItCountedBefore(
        *scroll,
        [&] {
          ASSERT_TRUE(presenter.showCard(*new SizedCard({420, 200}), SurfaceRank::decision,
                                         INFINITY, [] {}));
          settle();
        },
        "the drawer");
    presenter.setHost(nullptr);
  }
  {
    // The takeover: a tall card swapped for a short one.
    Takeover takeover;
    const auto settle = [&] {
      for (int i = 0; i < 600 && takeover.ticker().isRunning(); ++i)
        takeover.ticker().tick(t += 1.0 / 120);
    };
    ASSERT_TRUE(takeover.present(new SizedCard({300, 4000}), false, std::nullopt, [] {}));
    settle();
    auto* scroll = takeover.panel().findChild<QScrollArea*>("takeoverScroll");
    ASSERT_NE(scroll, nullptr);
    asksForTheChildrenItCountedBefore(
        *scroll,
        [&] {
          takeover.update(new SizedCard({300, 200}));
          settle();
        },
        "the takeover");
    takeover.withdraw();
  }
}

// The app's other scrolled views keep their own interfaces (their text and cells are what
// assistive tools read), and those answer past the end with nothing.
TEST_F(ScrollAreaAccessibleTest, ScrolledTextAndTablesAnswerPastTheEnd) {
  QStandardItemModel model(30, 3);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 3; ++c)
      model.setItem(r, c, new QStandardItem(QString("%1,%2").arg(r).arg(c)));
  struct Case {
    std::string name;
    std::unique_ptr<QAbstractScrollArea> view;
    bool text;
  };
  const QString lines = QString("line\n").repeated(60);
  auto browser = std::make_unique<QTextBrowser>();
  browser->setPlainText(lines);
  auto table = std::make_unique<QTableView>();
  table->setModel(&model);
  auto tree = std::make_unique<QTreeView>();
  tree->setModel(&model);
  auto list = std::make_unique<QListWidget>();
  list->addItems(lines.split('\n'));
  std::vector<Case> cases;
  cases.push_back({"plain text", std::make_unique<QPlainTextEdit>(lines), true});
  cases.push_back({"rich text", std::make_unique<QTextEdit>(lines), true});
  cases.push_back({"text browser", std::move(browser), true});
  cases.push_back({"table", std::move(table), false});
  cases.push_back({"tree", std::move(tree), false});
  cases.push_back({"list", std::move(list), false});

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.view->resize(220, 120);
    c.view->show();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.view.get());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(dynamic_cast<ScrollAreaAccessible*>(face), nullptr) << "its own interface is kept";
    EXPECT_EQ(face->textInterface() != nullptr, c.text);
    if (!c.text) {
      EXPECT_NE(face->tableInterface(), nullptr);
    }
    const int count = face->childCount();
    for (const int index : {count, count + 1, 1000, -1}) {
      // A table answers with a header of a row it does not have, which says it is not valid.
      const QAccessibleInterface* past = face->child(index);
      EXPECT_TRUE(!past || !past->isValid()) << "child " << index << " of " << count;
    }
  }
}

}  // namespace
}  // namespace lumo
