/*
 * Lays out one CallArtifact from top to bottom: header, routing, commitments, decisions, notes,
 * follow-up draft and transcript link. CallCardModel supplies most of the wording and the choices;
 * the code here turns them into widgets and sends presses back through callbacks. Each
 * CallCheckRow keeps its own tick and text and reports changes, which the card forwards together
 * with the commitment. Sections without content are left out, so the draft's widgets may not exist
 * and the methods that use them test for that first. After construction the card changes through
 * its rows, draft edits, the send button's label and the capture note.
 */
#include "app/cards/CallSummaryCard.hpp"

#include <algorithm>

#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include "app/cards/CardLabels.hpp"
#include "app/cards/ClickView.hpp"
#include "app/island/GlowDot.hpp"
#include "app/island/Palette.hpp"
#include "app/island/PillButton.hpp"
#include "app/island/TextBalance.hpp"
#include "kit/base/Text.hpp"
#include "kit/base/Time.hpp"
#include "kit/calls/CallCardModel.hpp"

namespace lumo {

namespace {

constexpr int kContentWidth = 412;

QString q(const std::string& s) { return QString::fromStdString(s); }

QWidget* sectionLabel(const QString& text, QWidget* parent) {
  return new SmallCapsLabel(text, TypeStep::caption, Palette::white56(), parent);
}

// A fixed width is what lets a wrapped label report its true height, which the card's own fixed
// height is summed from.
QLabel* wrapping(const QString& text, const QFont& font, const QColor& color, int width,
                 QWidget* parent) {
  auto* label = plainLabel(text, font, color, parent);
  label->setWordWrap(true);
  label->setFixedWidth(width);
  return label;
}

QString rowStyle(bool struck, const QColor& color) {
  return QString("color: %1; %2")
      .arg(color.name(QColor::HexArgb), struck ? "text-decoration: line-through;" : "");
}

}  // namespace

// --- CallCheckRow -------------------------------------------------------------------------

CallCheckRow::CallCheckRow(StoredCommitment commitment, bool checked, bool triageEnabled,
                           std::string today, QWidget* parent)
    : QWidget(parent),
      commitment_(std::move(commitment)),
      today_(std::move(today)),
      text_(CallCardModel::commitmentDisplayLine(commitment_)),
      checked_(checked) {
  // text_ is built from commitment_, not from the parameter, which has been moved from by then.
  // Members are initialised in the order they are declared, so commitment_ has to be declared
  // before text_.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 3, 0, 3);
  outer->setSpacing(4);
  auto* line = new QHBoxLayout();
  line->setSpacing(10);
  circle_ = new QLabel(this);
  // 16 square with the 8px radius set in applyCheckVisual makes a full circle.
  circle_->setFixedSize(16, 16);
  circle_->setAlignment(Qt::AlignCenter);
  line->addWidget(circle_, 0, Qt::AlignVCenter);
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  label_->setWordWrap(true);
  label_->setFont(cardFont(TypeStep::body));
  line->addWidget(label_, 1);
  outer->addLayout(line);
  // The due chips appear only when the caller allows triage and the commitment still needs it.
  // Other rows have no chips, hence the tests of chips_ further down.
  if (triageEnabled &&
      CallCardModel::triageState(commitment_) == CallCardModel::TriageState::needsTriage()) {
    chips_ = new QWidget(this);
    chips_->setObjectName("chips");
    auto* row = new QHBoxLayout(chips_);
    // 26 is the tick's 16 plus the line's spacing of 10, so the chips start under the text.
    row->setContentsMargins(26, 0, 0, 1);
    row->setSpacing(6);
    const std::pair<const char*, CallTriage::Choice> choices[] = {
        {"today", CallTriage::Choice::today},
        {"this wk", CallTriage::Choice::thisWeek},
        {"no rush", CallTriage::Choice::noRush}};
    bool first = true;
    for (const auto& [title, choice] : choices) {
      if (!first) {
        auto* dot = plainLabel("\u00b7", cardFont(TypeStep::meta), Palette::white(0.24), chips_);
        dot->setProperty("decoration", true);
        row->addWidget(dot);
      }
      first = false;
      // The handler copies the choice into its own capture; the loop's binding is gone by the time
      // a chip is pressed.
      auto* chip = ClickView::withText(
          title, cardFont(TypeStep::meta, QFont::Medium), Palette::white62(), QSize(52, 18),
          [this, choice = choice] { pick(choice); }, chips_);
      chip->setObjectName("chip");
      chip->takeKeyboardFocus();
      chip->setAccessibleName(QString("Set due \u2014 ") + title);
      chip->setToolTip(QString("Set due \u2014 ") + title);
      row->addWidget(chip);
    }
    row->addStretch(1);
    outer->addWidget(chips_);
  }
  setCursor(Qt::PointingHandCursor);
  // Tab reaches the row, while a click ticks it without moving the focus there.
  setFocusPolicy(Qt::TabFocus);
  applyCheckVisual();
}

// Redraws everything from checked_ and text_, so it has to be called after a change to either.
void CallCheckRow::applyCheckVisual() {
  label_->setText(q(text_));
  label_->setStyleSheet(rowStyle(checked_, checked_ ? Palette::white56() : Palette::white82()));
  circle_->setText(checked_ ? "\u2713" : "");
  circle_->setStyleSheet(
      QString("border-radius: 8px; border: 1.5px solid %1; background: %2; color: white;")
          .arg(checked_ ? Palette::accent().name() : Palette::white(0.32).name(QColor::HexArgb),
               checked_ ? Palette::accent().name() : "transparent"));
  setAccessibleName(q(text_));
}

// The new state is stored and drawn before the callback runs, so the callback receives the value
// the row already shows.
void CallCheckRow::toggle() {
  checked_ = !checked_;
  applyCheckVisual();
  if (onToggle) onToggle(checked_);
}

// Rebuilds the line from the stored commitment and today_, not from the text on screen.
// commitment_ itself is not changed; the choice leaves the row only through onSetDue.
void CallCheckRow::pick(CallTriage::Choice choice) {
  text_ = CallCardModel::triagedLine(commitment_, choice, today_);
  applyCheckVisual();
  if (chips_) {
    // This runs inside the click handler of one of these chips, so deleting them at once would
    // destroy the caller. They are hidden now and deleted from the event loop; the null pointer
    // keeps painting and mouse handling away from them meanwhile.
    chips_->hide();
    chips_->deleteLater();
    chips_ = nullptr;
  }
  if (onSetDue) onSetDue(choice);
}

void CallCheckRow::mousePressEvent(QMouseEvent* event) {
  // A press in the strip of chips, such as in a gap between two, must not tick the row. Both the
  // geometry and the position are in the row's coordinates.
  if (chips_ && chips_->geometry().contains(event->position().toPoint())) return;
  toggle();
}

void CallCheckRow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Repeats from a held key are accepted too, so they neither flip the tick back and forth nor
    // travel on to the card.
    event->accept();
    if (!event->isAutoRepeat()) toggle();  // once per press
    return;
  }
  event->ignore();  // the card's own keys
}

void CallCheckRow::focusInEvent(QFocusEvent* event) {
  // The ring is drawn only while the row has focus, so a change of focus needs a repaint.
  update();
  QWidget::focusInEvent(event);
}

void CallCheckRow::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void CallCheckRow::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  // The keyboard's place: a ring around the tick and its line (the chips ring themselves).
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRect line = rect();
  // Ends the ring just above the chips: with their top at 30, the bottom becomes 29.
  if (chips_) line.setBottom(chips_->geometry().top() - 1);
  painter.setPen(QPen(Palette::focusRing(), 2));
  // The 2 wide pen is centred on its path, so moving the path in by 1 keeps the whole stroke
  // inside the widget.
  painter.drawRoundedRect(QRectF(line).adjusted(1, 1, -1, -1), 6, 6);
}

// --- CallSummaryCard ------------------------------------------------------------------------

std::string CallSummaryCard::todayISO() { return localDayKey(std::chrono::system_clock::now()); }

// A label for display such as "Mar 5", in US English whatever the system's locale. Dates for
// triage use todayISO instead.
std::string CallSummaryCard::today() {
  return QLocale(QLocale::English, QLocale::UnitedStates)
      .toString(QDate::currentDate(), "MMM d")
      .toStdString();
}

// The headline on one line, or on two of even length when the topic is long; cut with "…"
// at a word's end past that (the whole in its tooltip).
QWidget* CallSummaryCard::headlineLabel(const QString& text, int room) {
  // Measured with the same font the label is drawn in; another font here would make the choice of
  // one or two lines wrong.
  const QFont font = cardFont(TypeStep::title, QFont::DemiBold);
  const QFontMetrics metrics(font);
  const bool oneLine = metrics.horizontalAdvance(text) < room;
  // The 2 extra leave slack over the balanced width, so rounding does not push a word onto a
  // further line; the result still never exceeds the room.
  const int width = oneLine ? room : std::min(room, balancedWidth(text, font, room) + 2);
  const bool twoLines =
      metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height() <=
      2 * metrics.lineSpacing() + 1;
  // With a line spacing of 20 the limit is 41: two wrapped lines (40) pass, three (60) do not and
  // fall back to a single elided line.
  if (oneLine || !twoLines) {
    auto* label = new ElidedLabel(text, font, Palette::white96(), this);
    label->setObjectName("headline");
    label->setToolTip(text);
    return label;
  }
  auto* label = new PaintedLabel(text, font, Palette::white96(), this);
  label->setObjectName("headline");
  label->setWordWrap(true);
  // A fixed width here is also how the constructor recognises a wrapped headline and adds a
  // stretch after it.
  label->setFixedSize(width, label->heightForWidth(width));
  return label;
}

CallSummaryCard::CallSummaryCard(CallArtifact artifact, std::optional<std::string> dateLabel,
                                 std::string todayISO,
                                 std::function<bool(const StoredCommitment&)> isCommitmentChecked,
                                 std::function<void(const StoredCommitment&, bool)> onToggle,
                                 std::function<bool()> canInsertNow, QWidget* parent)
    : IslandCard(parent),
      artifact_(std::move(artifact)),
      todayISO_(std::move(todayISO)),
      canInsertNow_(std::move(canInsertNow)),
      isCommitmentChecked_(std::move(isCommitmentChecked)),
      onCommitmentToggle_(std::move(onToggle)) {
  // From here on artifact_ must be read, never the parameter, which was moved into it.
  setObjectName("callSummaryCard");
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(14);

  // Header.
  const std::string headline = CallCardModel::headline(artifact_);
  auto* top = new QHBoxLayout();
  top->setSpacing(9);
  auto* dot = new GlowDot(11, Palette::accent(), 7, this);
  top->addWidget(dot, 0, Qt::AlignVCenter);
  // Stays null when the language needs no badge; the sum for the headline's room and the row
  // itself both test it.
  SmallCapsLabel* pill = nullptr;
  if (CallCardModel::showsLanguageBadge(artifact_.language)) {
    pill = new SmallCapsLabel(q(CallCardModel::languageBadge(artifact_.language)),
                              TypeStep::caption, Palette::white50(), this);
    pill->setObjectName("languagePill");
  }
  // The close button sits 10 from the right edge, over 14 of the content: keep clear.
  constexpr int kClearOfClose = 28 + 10 - 24 + 4;
  // The headline must choose its line count before any layout has run, so this adds up the row by
  // hand: side margins of 24 each, dot, spacing, the strip kept clear for the close button and the
  // badge if there is one. A widget added to the row has to be subtracted here as well.
  const int room = kWidth - 48 - dot->sizeHint().width() - top->spacing() - kClearOfClose -
                   (pill ? pill->sizeHint().width() + top->spacing() : 0);
  QWidget* title = headlineLabel(q(headline), room);
  top->addWidget(title, 1, Qt::AlignVCenter);
  // A wrapped headline has its lines' width; the badge stays at the right edge.
  if (title->maximumWidth() < QWIDGETSIZE_MAX) top->addStretch(1);
  if (pill) top->addWidget(pill, 0, Qt::AlignVCenter);
  top->addSpacing(kClearOfClose);
  column->addLayout(top);
  std::vector<std::string> second;
  const std::string people = CallCardModel::participantsLine(artifact_);
  // Participants are listed only if the headline is the plain header title and there are some;
  // otherwise the second line is the date alone, without a separator.
  if (headline == CallCardModel::headerTitle(artifact_) && !people.empty())
    second.push_back("with " + people);
  second.push_back(dateLabel.value_or(today()));
  auto* sub = plainLabel(q(text::join(second, "  \u00b7  ")), cardFont(TypeStep::meta),
                         Palette::white62(), this);
  sub->setObjectName("secondLine");
  column->addWidget(sub);

  // Routing.
  const auto routing = CallCardModel::routing(artifact_);
  // The row is one element for a screen reader: where the call went and what to do.
  auto* routeBox = new QWidget(this);
  routeBox->setObjectName("routingRow");
  routeBox->setAccessibleName(
      routing.resolved
          ? q("Destination: " + artifact_.spaceDisplay + ". Change.")
          : QString("Kept on-device \u2014 no destination. Route this call to a space."));
  auto* routeRow = new QHBoxLayout(routeBox);
  routeRow->setContentsMargins(0, 0, 0, 0);
  routeRow->setSpacing(8);
  auto* routeText = plainLabel(q(routing.text), cardFont(TypeStep::body, QFont::DemiBold),
                               routing.resolved ? Palette::white82() : Palette::amber(), this);
  routeText->setObjectName("routing");
  routeRow->addWidget(routeText);
  routeRow->addStretch(1);
  const auto cta = CallCardModel::routingCTA(artifact_);
  const QFont ctaFont = routing.resolved ? cardFont(TypeStep::meta, QFont::Medium)
                                         : cardFont(TypeStep::body, QFont::DemiBold);
  // As wide as its words need, never narrower than the design's slot.
  const int ctaWidth =
      std::max(routing.resolved ? 60 : 130, QFontMetrics(ctaFont).horizontalAdvance(q(cta)) + 8);
  // The callback is looked up when pressed, so the host may set onCorrectRouting after the card is
  // built.
  auto* routeButton = ClickView::withText(
      q(cta), ctaFont, routing.resolved ? Palette::white50() : Palette::accent(),
      QSize(ctaWidth, 22),
      [this] {
        if (onCorrectRouting) onCorrectRouting();
      },
      this);
  routeButton->setObjectName("routeButton");
  routeButton->takeKeyboardFocus();
  routeButton->setAccessibleName(routing.resolved ? "Change destination space"
                                                  : "Route this call to a space");
  routeRow->addWidget(routeButton);
  column->addWidget(routeBox);
  if (const auto explainer = CallCardModel::routingExplainer(artifact_)) {
    auto* why =
        wrapping(q(*explainer), cardFont(TypeStep::meta), Palette::white62(), kContentWidth, this);
    why->setObjectName("explainer");
    column->addWidget(why);
  }

  // Commitments.
  const auto addRows = [&](const char* label, const std::vector<StoredCommitment>& items,
                           bool triage) {
    // No items means no heading either.
    if (items.empty()) return;
    column->addWidget(sectionLabel(label, this));
    for (const auto& c : items) {
      // Without a lookup function each row starts unticked.
      const bool ticked = isCommitmentChecked_ && isCommitmentChecked_(c);
      auto* row = new CallCheckRow(c, ticked, triage, todayISO_, this);
      // The handlers hold a guarded pointer, which turns null once the card is destroyed, and
      // their own copy of the commitment, so they depend on neither the loop variable nor the
      // card's lifetime.
      QPointer<CallSummaryCard> self(this);
      row->onToggle = [self, c](bool on) {
        if (self && self->onCommitmentToggle_) self->onCommitmentToggle_(c, on);
      };
      row->onSetDue = [self, c](CallTriage::Choice choice) {
        if (self && self->onCommitmentTriage) self->onCommitmentTriage(c, choice);
      };
      column->addWidget(row);
    }
  };
  // Only the user's own commitments can offer due chips; the other side's rows can just be ticked.
  addRows("You owe", artifact_.commitmentsMine, true);
  addRows("They owe", artifact_.commitmentsTheirs, false);

  if (!artifact_.decisions.empty()) {
    column->addWidget(sectionLabel("Decided", this));
    // Shows the first three at most: of five decisions, the last two are left out.
    for (std::size_t i = 0; i < artifact_.decisions.size() && i < 3; ++i) {
      auto* d = wrapping(q(CallCardModel::decisionLine(artifact_.decisions[i])),
                         cardFont(TypeStep::body), Palette::white82(), kContentWidth, this);
      d->setObjectName("decision");
      column->addWidget(d);
    }
  }

  if (!artifact_.fusedNotes.empty()) {
    column->addWidget(sectionLabel("Notes", this));
    for (const auto& note : artifact_.fusedNotes) {
      const bool mine = note.origin == FusedLine::Origin::human;
      auto* line = new QHBoxLayout();
      line->setSpacing(9);
      // Lines not written by a person are indented by 12 and have a transparent bar, which still
      // takes its 2 of width and so keeps the text evenly spaced.
      line->setContentsMargins(mine ? 0 : 12, 0, 0, 0);
      auto* bar = new QWidget(this);
      bar->setFixedWidth(2);
      bar->setStyleSheet(
          mine ? QString("background: %1; border-radius: 1px;").arg(Palette::accent().name())
               : QString("background: transparent;"));
      line->addWidget(bar);
      // The widths follow from the row: 2 for the bar, 9 of spacing and 401 make 412, the content
      // width. An indented line comes to 12 + 2 + 9 + 387 = 410, which still fits.
      auto* text = wrapping(
          q(note.text), mine ? cardFont(TypeStep::body, QFont::Medium) : cardFont(TypeStep::body),
          mine ? Palette::white96() : Palette::white50(), mine ? 401 : 387, this);
      text->setObjectName(mine ? "noteHuman" : "noteAi");
      text->setAccessibleName(q((mine ? "Your note: " : "Lumo: ") + note.text));
      line->addWidget(text, 1);
      column->addLayout(line);
    }
  }

  // Both are needed: canSend decides whether to offer the draft, and the optional has to hold text
  // before it is dereferenced below.
  if (CallCardModel::canSend(artifact_) && artifact_.draftFollowUp) {
    column->addWidget(sectionLabel("Follow-up \u00b7 ready to send", this));
    draftBox_ = new QWidget(this);
    draftBox_->setObjectName("draftBox");
    auto* boxLayout = new QVBoxLayout(draftBox_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    draftView_ = new QPlainTextEdit(draftBox_);
    draftView_->setObjectName("draft");
    draftView_->setPlainText(q(*artifact_.draftFollowUp));
    draftView_->setReadOnly(true);
    draftView_->setAccessibleName("Follow-up draft");
    // Read-only it cannot act, so Tab passes it by; Edit makes it a field Tab reaches.
    draftView_->setFocusPolicy(Qt::NoFocus);
    draftView_->setFont(cardFont(TypeStep::body));
    draftView_->setFrameShape(QFrame::NoFrame);
    draftView_->setStyleSheet(
        QString("QPlainTextEdit { background: transparent; color: %1; padding: 6px 8px; }")
            .arg(Palette::white82().name(QColor::HexArgb)));
    // Lets the card see the field lose focus, the moment at which an edit is reported.
    draftView_->installEventFilter(this);
    boxLayout->addWidget(draftView_);
    draftBox_->setStyleSheet(
        QString("#draftBox { background: rgba(255,255,255,13); border-radius: 9px; "
                "border: 1px solid rgba(%1,%2,%3,71); }")
            .arg(Palette::accent().red())
            .arg(Palette::accent().green())
            .arg(Palette::accent().blue()));
    // The box is sized by measuring the text wrapped at 388, the content width less 24 for padding
    // and border.
    const QFontMetrics metrics(cardFont(TypeStep::body));
    const int textHeight =
        metrics
            .boundingRect(QRect(0, 0, 388, 100000), Qt::TextWordWrap, q(*artifact_.draftFollowUp))
            .height();
    // A text 60 high gives a box of 82; one 16 high would give 38 and is raised to 44. The size is
    // set once, so a draft that grows while being edited scrolls inside the box.
    draftBox_->setFixedSize(kContentWidth, std::max(44, textHeight + 22));
    column->addWidget(draftBox_);
    // The baseline endDraftEdit compares with, so that leaving the field unchanged reports
    // nothing.
    draftOriginal_ = *artifact_.draftFollowUp;
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    QPointer<CallSummaryCard> self(this);
    sendButton_ = new PillButton(
        "Copy draft", PillButton::Style::primary,
        [self] {
          if (self) self->send();
        },
        this);
    sendButton_->setObjectName("sendButton");
    // The card's key action presses the button itself, so key and mouse take the same path to
    // send().
    setKeyActions([self] {
      if (self && self->sendButton_) self->sendButton_->press();
    });
    buttons->addWidget(sendButton_);
    auto* edit = new PillButton(
        "Edit", PillButton::Style::ghost,
        [self] {
          if (self) self->beginDraftEdit();
        },
        this);
    edit->setObjectName("editButton");
    buttons->addWidget(edit);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Replaces the title given above with the one that fits the moment, before the card is first
    // shown.
    refreshSendButton();
  }

  auto* transcript = ClickView::withText(
      "View transcript", cardFont(TypeStep::meta), Palette::white56(), QSize(110, 20),
      [this] {
        if (onViewTranscript) onViewTranscript();
      },
      this);
  transcript->setObjectName("viewTranscript");
  transcript->takeKeyboardFocus();
  transcript->setAccessibleName("View full transcript");
  column->addWidget(transcript, 0, Qt::AlignLeft);

  auto* close = ClickView::withText(
      "\u2715", cardFont(TypeStep::body, QFont::Medium), Palette::white62(), QSize(28, 28),
      [this] {
        if (onDismiss) onDismiss();
      },
      this);
  close->setObjectName("close");
  close->takeKeyboardFocus();
  close->setAccessibleName("Close");
  // Placed by hand outside the column, 10 from the top and right edges. It overlaps the header
  // row, so it is raised above its siblings to get the clicks.
  close->move(kWidth - 10 - 28, 10);
  close->raise();

  setAccessibleName(spokenSummary());
  // Has to come last: the hint counts only what is in the column by now.
  setFixedHeight(column->sizeHint().height());
}

// Each sentence after the routing text brings its own full stop, so only the first one added needs
// ". " before it and later ones a space. With two items owed by the user and one by the others it
// reads "... You owe 2. They owe 1."
QString CallSummaryCard::spokenSummary() const {
  std::string out =
      CallCardModel::headline(artifact_) + ". " + CallCardModel::routing(artifact_).text;
  if (!artifact_.commitmentsMine.empty())
    out += ". You owe " + std::to_string(artifact_.commitmentsMine.size()) + ".";
  if (!artifact_.commitmentsTheirs.empty())
    out += (artifact_.commitmentsMine.empty() ? ". " : " ") + std::string("They owe ") +
           std::to_string(artifact_.commitmentsTheirs.size()) + ".";
  if (CallCardModel::canSend(artifact_))
    out += (artifact_.commitmentsMine.empty() && artifact_.commitmentsTheirs.empty() ? ". " : " ") +
           std::string("A follow-up is drafted and ready to send.");
  return q(out);
}

// Looked up among the children on each call, so no separate list has to be kept in step.
QList<CallCheckRow*> CallSummaryCard::rows() const { return findChildren<CallCheckRow*>(); }

// Whether text can be inserted may change while the card is up, so it is asked again here instead
// of being stored. A missing canInsertNow_ counts as no.
void CallSummaryCard::refreshSendButton() {
  if (!sendButton_) return;
  const auto decision = CallCardModel::sendDecision(canInsertNow_ && canInsertNow_());
  sendButton_->setTitle(q(CallCardModel::label(decision)));
  sendButton_->setAccessibleName(q(CallCardModel::accessibilityLabel(decision)));
}

// Reads the field as it stands, so an edit goes along even if endDraftEdit has not reported it
// yet. The stored draft is used only when there is no field.
void CallSummaryCard::send() {
  if (!onSend) return;
  const std::string text =
      draftView_ ? draftView_->toPlainText().toStdString() : artifact_.draftFollowUp.value_or("");
  onSend(text);
}

void CallSummaryCard::beginDraftEdit() {
  if (!draftView_) return;
  draftView_->setReadOnly(false);
  // Undoes the NoFocus of the read-only state; from now on both Tab and a click reach the field.
  draftView_->setFocusPolicy(Qt::StrongFocus);
  // Same box with a stronger border (alpha 178 instead of 71) to show that it can be edited.
  draftBox_->setStyleSheet(
      QString("#draftBox { background: rgba(255,255,255,13); border-radius: 9px; "
              "border: 1px solid rgba(%1,%2,%3,178); }")
          .arg(Palette::accent().red())
          .arg(Palette::accent().green())
          .arg(Palette::accent().blue()));
  draftView_->setFocus();
  // The caret goes to the end, so typing continues the draft. The cursor is a copy and takes
  // effect only once it is set back.
  auto cursor = draftView_->textCursor();
  cursor.movePosition(QTextCursor::End);
  draftView_->setTextCursor(cursor);
  if (onEdit) onEdit();
}

// The field stays editable and may lose focus many times. Moving the baseline to the reported text
// means each change is reported once, and a focus loss without a new change stays silent.
void CallSummaryCard::endDraftEdit() {
  if (!draftView_) return;
  const std::string text = draftView_->toPlainText().toStdString();
  if (text == draftOriginal_) return;
  draftOriginal_ = text;
  if (onDraftEdited) onDraftEdited(text);
}

bool CallSummaryCard::eventFilter(QObject* watched, QEvent* event) {
  // Only watches: the event is passed on, so the field still handles its own loss of focus. Qt
  // sends FocusOut also when the window is deactivated, so switching to another application
  // reports a pending edit too.
  if (watched == draftView_ && event->type() == QEvent::FocusOut) endDraftEdit();
  return IslandCard::eventFilter(watched, event);
}

// The pointer arriving is the last good moment to correct the button's label before it is clicked.
void CallSummaryCard::enterEvent(QEnterEvent* event) {
  refreshSendButton();
  IslandCard::enterEvent(event);
}

void CallSummaryCard::showEvent(QShowEvent* event) {
  refreshSendButton();
  IslandCard::showEvent(event);
}

// The first call creates the note and later calls replace its text, so there is at most one on the
// card.
void CallSummaryCard::showCaptureNote(const std::string& text) {
  auto* column = qobject_cast<QVBoxLayout*>(layout());
  if (!column) return;
  if (!captureNote_) {
    captureNote_ = wrapping(q(text), cardFont(TypeStep::meta, QFont::Medium), Palette::amber(),
                            kContentWidth, this);
    captureNote_->setObjectName("captureNote");
    // Under the header's second line, before routing: it qualifies everything below.
    const auto* second = findChild<QWidget*>("secondLine");
    // The header row is item 0 and the second line item 1, so the note goes in at 2, pushing
    // routing down. If the second line were not found, it would go to the top.
    const int at = second ? column->indexOf(const_cast<QWidget*>(second)) + 1 : 0;
    column->insertWidget(at, captureNote_);
  } else {
    captureNote_->setText(q(text));
  }
  captureNote_->setAccessibleName(q(text));
  // Built afresh from the summary, so a second note replaces the first in the spoken name instead
  // of being added to it.
  setAccessibleName(spokenSummary() + " " + q(text));
  // The height was fixed for the column without the note, so it has to be measured again, also
  // when new text wraps differently.
  setFixedHeight(column->sizeHint().height());
}

QSize CallSummaryCard::sizeHint() const { return {kWidth, height()}; }

}  // namespace lumo
