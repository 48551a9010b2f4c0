/*
 * Builds the two views of a week: a compact card of fixed width, and a scrolling window with every
 * call and a breakdown by space. Both take the same review and call rows and get their wording
 * from WeekCard, so this code decides only layout, styling and which parts appear. The card
 * reaches the window only through the callback given to its button. The window is created by a
 * static function that remembers the current one and replaces it on the next call.
 */
#include "app/cards/WeekCardView.hpp"

#include <algorithm>

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/ClickView.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/ScreenSpace.hpp"
#include "app/island/StyledTextView.hpp"
#include "kit/ui-models/WeekCard.hpp"

namespace lumo {

namespace {

// The card is 420 wide with margins of 20 on each side, leaving 380 for the column; text stays
// inside that.
constexpr int kCardText = 372;
// The window adds margins of 24 on each side, so 448 plus the scroll bar. A 16 pixel bar gives
// 464, while a 10 pixel one gives 458 and the minimum of 460 applies.
constexpr int kWindowText = 400;

QLabel* wrapping(const std::string& text, const QFont& font, const QColor& color, int width,
                 QWidget* parent) {
  auto* label = plainLabel(QString::fromStdString(text), font, color, parent);
  label->setWordWrap(true);
  // Only the maximum is set, so short text may take less room while long text wraps at this width.
  label->setMaximumWidth(width);
  return label;
}

// A line the tests and screen readers know by its text.
QWidget* styledLine(const StyledText& text, int width, const std::string& name, QWidget* parent) {
  auto* view = new StyledTextView(text, width, parent);
  // The overflow label and the empty text on the card carry the same object name; the headline,
  // date range and footer do not, which keeps them apart from the content lines.
  view->setObjectName("line");
  view->setAccessibleName(QString::fromStdString(name));
  return view;
}

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  line->setStyleSheet("background: rgba(255,255,255,0.12); border: none;");
  return line;
}

}  // namespace

WeekCardView::WeekCardView(const WeekReview& review,
                           const std::vector<WeekCallReceipt>& callReceipts,
                           std::function<void()> onOpenFull, QWidget* parent)
    : IslandCard(parent) {
  setObjectName("weekCard");
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(7);

  auto* head = new QHBoxLayout();
  head->setSpacing(9);
  head->addWidget(new GlowDot(8, Palette::accent(), 5, this), 0, Qt::AlignVCenter);
  // Narrower than the rows below because the dot and its spacing share this line.
  head->addWidget(wrapping(review.headline(), cardFont(TypeStep::body, QFont::DemiBold),
                           Palette::white96(), 360, this),
                  1);
  column->addLayout(head);
  column->addWidget(
      plainLabel(QString::fromStdString(WeekCard::rangeLabel(review.since, review.until)),
                 cardFont(TypeStep::meta), Palette::white62(), this));
  // The layout already puts 7 between neighbouring widgets, so adding 11 - 7 = 4 makes the whole
  // gap 11. The later addSpacing calls follow the same pattern.
  column->addSpacing(11 - column->spacing());

  // The receipt total alone picks the branch: with a total of zero, call rows passed in are not
  // shown.
  if (review.totalReceipts > 0) {
    // Bounded by both the row count and the card's limit, so a week with fewer calls simply shows
    // fewer rows.
    for (std::size_t i = 0; i < callReceipts.size() && i < WeekCard::shownCalls; ++i) {
      column->addWidget(styledLine(WeekCard::callRowText(callReceipts[i], 12.5, 17), kCardText,
                                   callReceipts[i].text, this));
    }
    // Gets the full number of calls, not the number shown, and yields nothing when no overflow
    // line is needed.
    if (const auto more = WeekCard::overflowLine(callReceipts.size())) {
      auto* label = plainLabel(QString::fromStdString(*more), cardFont(TypeStep::meta),
                               Palette::white62(), this);
      label->setObjectName("line");
      column->addWidget(label);
    }
    // The flag says that call rows are already on the card, so the receipt line that counts calls
    // can be left out.
    for (const auto& line : WeekCard::shownLines(review, !callReceipts.empty())) {
      column->addWidget(
          styledLine(WeekCard::receiptLineText(line, 12.5, 11.5, 17), kCardText, line.text, this));
    }
    column->addSpacing(13 - column->spacing());
    // Created only in this branch; openFullButton() returns null for an empty week, and callers
    // must allow for that.
    openFull_ = new PillButton(WeekCard::openFullTitle, PillButton::Style::primary,
                               std::move(onOpenFull), this);
    openFull_->setAccessibleName(WeekCard::openFullLabel);
    // The key action presses the button itself, so keyboard and mouse run the same callback.
    setKeyActions([this] { openFull_->press(); });
    column->addWidget(openFull_, 0, Qt::AlignLeft);
  } else {
    auto* empty = wrapping(WeekCard::emptyLine, cardFont(TypeStep::body), Palette::white50(),
                           kCardText, this);
    empty->setObjectName("line");
    column->addWidget(empty);
  }
  column->addSpacing(12 - column->spacing());
  column->addWidget(
      plainLabel(WeekCard::footer, cardFont(TypeStep::meta), Palette::white56(), this));
  setAccessibleName(QString::fromStdString(WeekCard::accessibilityLabel(review, callReceipts)));
  // Taken last, since the height depends on which rows were added above. Widgets added after this
  // line would not be counted.
  setFixedHeight(column->sizeHint().height());
}

QStringList WeekCardView::lines() const { return lineTexts(*this); }

QSize WeekCardView::sizeHint() const { return {kWidth, layout()->sizeHint().height()}; }

// A guarded pointer, so it turns null by itself once the window is destroyed.
QPointer<QWidget> WeekDetailWindow::window_;

QWidget* WeekDetailWindow::show(const WeekReview& review,
                                const std::vector<WeekCallReceipt>& callReceipts, Reopen onReopen) {
  // Closing only hides the old window, so it is also scheduled for deletion. That happens back in
  // the event loop, which means the old and new windows exist together for a short while.
  if (window_) {
    window_->close();
    window_->deleteLater();
  }
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setObjectName("weekWindow");
  window->setWindowTitle(WeekCard::windowTitle);
  // A window the user closes stays alive but hidden, and window() keeps returning it until the
  // next show() replaces it.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  QPalette dark = window->palette();
  // Child widgets inherit this palette, so those that fill with the window colour turn dark as
  // well.
  dark.setColor(QPalette::Window, QColor::fromRgbF(0.09, 0.09, 0.09));
  window->setPalette(dark);
  window->setAutoFillBackground(true);

  auto* scroll = new QScrollArea(window);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the content follow the viewport's size; with the horizontal bar off, scrolling is
  // vertical only.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(24, 22, 24, 22);
  stack->setSpacing(8);
  stack->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // Takes the whole gap wanted and adds the difference from the layout's spacing of 8: space(14)
  // adds 6, and space(2) adds -6.
  const auto space = [stack](int points) { stack->addSpacing(points - stack->spacing()); };

  stack->addWidget(wrapping(WeekCard::windowTitle, cardFont(TypeStep::title, QFont::DemiBold),
                            Palette::white96(), kWindowText, content));
  stack->addWidget(wrapping(WeekCard::windowSubtitle(review), cardFont(TypeStep::meta),
                            Palette::white50(), kWindowText, content));
  space(14);
  // Unlike the card, the window lists every call with no overflow line.
  for (const auto& row : callReceipts) {
    auto* line = styledLine(WeekCard::callRowText(row, 13, 18), kWindowText, row.text, content);
    // Without a reopen callback the rows are plain text, not clickable views that do nothing.
    if (!onReopen) {
      stack->addWidget(line);
      continue;
    }
    // The start time is copied into the closure because the rows belong to the caller and may be
    // gone by the time of a click.
    auto* button = new ClickView([onReopen, start = row.startedAt] { onReopen(start); }, content);
    button->setObjectName("reopenCall");
    button->takeKeyboardFocus();
    button->setAccessibleName(QString::fromStdString(row.text + WeekCard::reopenSuffix));
    auto* inside = new QVBoxLayout(button);
    inside->setContentsMargins(0, 0, 0, 0);
    // The line was created under the content widget and moves into the button, which is then sized
    // to the line's height so the whole row is the click target.
    line->setParent(button);
    inside->addWidget(line);
    button->setFixedSize(kWindowText, line->height());
    stack->addWidget(button);
  }
  for (const auto& line : WeekCard::shownLines(review, !callReceipts.empty()))
    stack->addWidget(
        styledLine(WeekCard::receiptLineText(line, 13, 12, 18), kWindowText, line.text, content));
  // The heading and its separator belong to this block, so a week without spaces shows neither.
  if (!review.spaces.empty()) {
    space(14);
    stack->addWidget(separator(content));
    space(12);
    stack->addWidget(plainLabel(WeekCard::bySpaceHeading,
                                cardFont(TypeStep::caption, QFont::DemiBold), Palette::white62(),
                                content));
    space(10);
    for (const auto& rollup : review.spaces) {
      auto* name = wrapping(WeekCard::spaceName(rollup), cardFont(TypeStep::body, QFont::DemiBold),
                            Palette::white82(), kWindowText, content);
      name->setObjectName("spaceName");
      stack->addWidget(name);
      space(2);
      auto* detail = wrapping(WeekCard::spaceDetail(rollup), cardFont(TypeStep::meta),
                              Palette::white50(), kWindowText, content);
      detail->setObjectName("spaceDetail");
      stack->addWidget(detail);
      space(10);
    }
  }
  space(14);
  stack->addWidget(separator(content));
  space(10);
  stack->addWidget(wrapping(WeekCard::windowNote, cardFont(TypeStep::meta), Palette::white56(),
                            kWindowText, content));
  // Handed over only after its layout is filled, because QScrollArea needs the layout in place
  // before it takes the widget.
  scroll->setWidget(content);

  auto* outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  // The text column, its margins and the scroll bar beside them: nothing is cut across.
  // On a short screen the window gives up height (its content scrolls), never its place.
  window->setGeometry(ScreenSpace::framedWindowPlace(
      {std::max(460, kWindowText + 48 + scroll->verticalScrollBar()->sizeHint().width()), 540}));
  window_ = window;
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace lumo
